// A pulse of opacity stepped by the page's own timer. Without a GPU every
// frame of the window is repainted in software, and an animation that the
// engine runs asks for a frame at every display refresh for as long as it
// lasts; a pulse that moves a few times a second asks for only those frames.
import { useEffect, useRef } from "react";
import { easeInOut, interpolate } from "motion";
import { STEP_MS, onStep } from "./stepClock";

/** How often the small pulses of the conversation (the thinking dot, a running tool card) step. */
export const PULSE_STEP_MS = STEP_MS;

/** The opacity `elapsedMs` into a pulse through `levels` (eased in and out), repeating every `durationMs`. */
export function pulseAt(levels: readonly number[], durationMs: number, elapsedMs: number): number {
  const progress = (((elapsedMs % durationMs) + durationMs) % durationMs) / durationMs;
  const curve = interpolate(
    levels.map((_, i) => i / (levels.length - 1)),
    [...levels],
    { ease: easeInOut },
  );
  return Math.round(curve(progress) * 1000) / 1000;
}

/**
 * Pulses the opacity of the element given the returned ref through `levels`
 * over `durationMs`, while `active`; once it is not, the element keeps the
 * opacity it had, for whatever animates it next to start from.
 */
export function useSteppedPulse<T extends HTMLElement>(levels: readonly number[], durationMs: number, active = true) {
  const ref = useRef<T>(null);
  const key = levels.join(",");
  useEffect(() => {
    const element = ref.current;
    if (!element || !active) return;
    const values = key.split(",").map(Number);
    const began = performance.now();
    let shown = "";
    return onStep((now) => {
      const opacity = String(pulseAt(values, durationMs, now - began));
      if (opacity !== shown) element.style.opacity = shown = opacity;
    });
  }, [key, durationMs, active]);
  return ref;
}
