// The live answer's typewriter: two characters every 12 ms, however fast the
// text arrives. It advances once per animation frame by the steps the frame
// owes, so its cost is one render per frame.
import { useEffect, useRef, useState } from "react";

export const TYPE_STEP_MS = 12;
export const TYPE_STEP_UNITS = 2;

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** The shown length after `elapsed` ms (plus the carry of earlier frames), and the carry left. */
export function typewriterAdvance(text: string, shown: number, elapsed: number): { shown: number; carry: number } {
  const steps = Math.floor(elapsed / TYPE_STEP_MS);
  const carry = elapsed - steps * TYPE_STEP_MS;
  let next = Math.min(text.length, shown + steps * TYPE_STEP_UNITS);
  // Never stop between the halves of a surrogate pair.
  if (next < text.length && next > 0 && isHigh(text.charCodeAt(next - 1))) next += 1;
  return { shown: next, carry };
}

/** The part of `text` typed out so far. */
export function useTypewriter(text: string): string {
  const [shown, setShown] = useState(0);
  const state = useRef({ shown: 0, carry: 0, last: 0, text, frame: 0 });
  state.current.text = text;

  useEffect(() => {
    const s = state.current;
    if (!text) {
      cancelAnimationFrame(s.frame);
      s.frame = 0;
      s.shown = 0;
      s.carry = 0;
      setShown(0);
      return;
    }
    if (s.frame || s.shown >= text.length) return;
    // One loop at a time; it reads the newest text from the ref and stops
    // when it has caught up, so text arriving mid-loop costs no restart.
    s.last = performance.now();
    const tick = (now: number) => {
      const { shown: next, carry } = typewriterAdvance(s.text, s.shown, now - s.last + s.carry);
      s.last = now;
      s.carry = carry;
      if (next !== s.shown) {
        s.shown = next;
        setShown(next);
      }
      s.frame = s.shown < s.text.length ? requestAnimationFrame(tick) : 0;
    };
    s.frame = requestAnimationFrame(tick);
  }, [text]);

  useEffect(
    () => () => {
      cancelAnimationFrame(state.current.frame);
      state.current.frame = 0;
    },
    [],
  );

  return text.slice(0, text ? Math.min(shown, text.length) : 0);
}
