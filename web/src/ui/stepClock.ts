// One clock for every stepped motion of the page (the aurora's bands, the
// thinking dot, a running tool card's pulse). Without a GPU every frame of
// the window is repainted in software, so what costs is the number of frames:
// motions that step on one shared tick change in the same frame.
export const STEP_MS = 150;

type Listener = (now: number) => void;

const listeners = new Set<Listener>();
let timer = 0;

function tick() {
  const now = performance.now();
  for (const listener of [...listeners]) listener(now);
  timer = listeners.size ? window.setTimeout(tick, STEP_MS) : 0;
}

/** Calls `listener` at once and then at every tick until the returned function is called. */
export function onStep(listener: Listener): () => void {
  listeners.add(listener);
  listener(performance.now());
  if (!timer) timer = window.setTimeout(tick, STEP_MS);
  return () => {
    listeners.delete(listener);
    if (!listeners.size && timer) {
      window.clearTimeout(timer);
      timer = 0;
    }
  };
}
