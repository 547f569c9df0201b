// The hairline of light under the title bar: its bands tell whether the
// engine is idle, reasoning, running a tool or has just failed.
import { useEffect, useRef, useState } from "react";
import { useChatStore } from "../../stores/chat";
import {
  AURORA_BANDS,
  AURORA_ERROR_MS,
  AURORA_REST_MS,
  AURORA_STEP_MS,
  auroraPaused,
  auroraState,
  bandLevel,
  isStill,
  type AuroraState,
  type PageAttention,
} from "./signals";
import { STEP_MS, onStep } from "../../ui/stepClock";
import "./hud.css";

const attentionNow = (): PageAttention => ({ hidden: document.hidden, focused: document.hasFocus() });

/**
 * Whether the operator has moved the pointer or pressed a key in the window
 * within the last AURORA_REST_MS, kept up to date: the idle breath rests
 * once nobody has been at the window for that long.
 */
function useOperatorPresent(): boolean {
  const [present, setPresent] = useState(true);
  useEffect(() => {
    let timer = 0;
    const rest = () => setPresent(false);
    const seen = () => {
      window.clearTimeout(timer);
      timer = window.setTimeout(rest, AURORA_REST_MS);
      setPresent(true);
    };
    seen();
    const events = ["pointermove", "pointerdown", "keydown", "wheel"] as const;
    for (const name of events) window.addEventListener(name, seen, { passive: true, capture: true });
    return () => {
      window.clearTimeout(timer);
      for (const name of events) window.removeEventListener(name, seen, { capture: true });
    };
  }, []);
  return present;
}

/** Whether the page is hidden and whether its window has the focus, kept up to date. */
function usePageAttention(): PageAttention {
  const [attention, setAttention] = useState(attentionNow);
  useEffect(() => {
    const update = () =>
      setAttention((before) => {
        const now = attentionNow();
        return now.hidden === before.hidden && now.focused === before.focused ? before : now;
      });
    update();
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    document.addEventListener("visibilitychange", update);
    return () => {
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
      document.removeEventListener("visibilitychange", update);
    };
  }, []);
  return attention;
}

const transformOf = (x: number) => (x ? `translateX(${x}px)` : "");

/**
 * The bands of one look. Their motion steps on the page's shared step clock,
 * a few times a second (AURORA_STEP_MS), instead of running as animations
 * that the engine would play at every display refresh: without a GPU every
 * frame of the window is repainted in software, so the cost of the aurora is
 * its number of frames. Each step writes only the values that changed, on
 * bands that have compositing layers of their own, so a step repaints nothing
 * beneath them. While paused the bands keep where they stand.
 */
function Bands({ state, paused }: { state: AuroraState; paused: boolean }) {
  const bands = AURORA_BANDS[state];
  const refs = useRef<(HTMLDivElement | null)[]>([]);
  const began = useRef(performance.now());
  // What each band shows now, across pauses.
  const shown = useRef(bands.map((band) => bandLevel(band, 0)));
  useEffect(() => {
    if (paused || bands.every(isStill)) return;
    let last = -Infinity;
    return onStep((now) => {
      // A look that steps more slowly than the clock skips ticks.
      if (now - last < AURORA_STEP_MS[state] - STEP_MS / 2) return;
      last = now;
      const elapsed = now - began.current;
      bands.forEach((band, i) => {
        const element = refs.current[i];
        if (!element || isStill(band)) return;
        const level = bandLevel(band, elapsed);
        const before = shown.current[i];
        if (level.opacity !== before.opacity) element.style.opacity = String(level.opacity);
        if (level.x !== before.x) element.style.transform = transformOf(level.x);
        shown.current[i] = level;
      });
    });
  }, [bands, state, paused]);
  return (
    <div className="vantel-aurora-bands">
      {bands.map((band, i) => {
        const first = bandLevel(band, 0);
        return (
          <div
            key={band.top}
            ref={(element) => {
              refs.current[i] = element;
            }}
            className={isStill(band) ? "vantel-aurora-band" : "vantel-aurora-band vantel-aurora-band-moving"}
            data-top={band.top}
            style={{
              top: band.top,
              background: `linear-gradient(90deg, transparent, var(${band.color}) 30%, var(${band.color}) 70%, transparent)`,
              opacity: first.opacity,
              transform: transformOf(first.x) || undefined,
            }}
          />
        );
      })}
    </div>
  );
}

export function AmbientAurora() {
  const status = useChatStore((state) => state.status);
  const toolRunning = useChatStore((state) => state.tools.some((tool) => tool.status === "running"));
  const newestErrorTs = useChatStore((state) =>
    state.errors.length ? Math.max(...state.errors.map((error) => error.ts)) : null,
  );
  // The clock only matters while the newest error is young: one timer turns
  // the error look off when it reaches its age, even if nothing else changes.
  const [, setAged] = useState(0);
  useEffect(() => {
    if (newestErrorTs === null) return;
    const left = newestErrorTs + AURORA_ERROR_MS - Date.now();
    if (left <= 0) return;
    // One millisecond late, so the clock read at that render is past the mark.
    const timer = setTimeout(() => setAged((n) => n + 1), left + 1);
    return () => clearTimeout(timer);
  }, [newestErrorTs]);
  const state = auroraState({ now: Date.now(), newestErrorTs, toolRunning, status });
  const attention = usePageAttention();
  const present = useOperatorPresent();
  const paused = auroraPaused({ ...attention, resting: state === "idle" && !present });
  return (
    <div className="vantel-aurora" aria-hidden="true" data-state={state} data-paused={paused}>
      {/* Keyed by state: a new state's bands start from their first keyframe. */}
      <Bands key={state} state={state} paused={paused} />
    </div>
  );
}
