import { useEffect, useRef } from "react";
import { m, useSpring, useTransform } from "motion/react";
import { springPoint, type SpringSpan } from "./signals";

/** The spring every HUD number follows. */
export const NUMBER_SPRING = { stiffness: 80, damping: 20 } as const;

// The spring runs over the way from the shown number to the new one (0 to 1),
// not over the number itself: it comes to rest within a thousandth of the
// way, so a change of a million takes no longer to settle than a change of
// ten (a bit over a second), where a spring over the raw number would crawl
// for seconds through the last decimals of a large change.
const WAY_SPRING = { ...NUMBER_SPRING, restDelta: 0.001, restSpeed: 0.01 } as const;

/**
 * A number that follows `value` on a spring. It starts at its first value
 * without animating; later values restart the spring from where it stands.
 * The text is set on the animation library's frame clock, so the frames of a
 * change do not render the component again.
 */
export function AnimatedNumber({ value, format, className }: { value: number; format: (value: number) => string; className?: string }) {
  const way = useSpring(1, WAY_SPRING);
  const span = useRef<SpringSpan>({ from: value, to: value });
  const formatRef = useRef(format);
  formatRef.current = format;
  const text = useTransform(way, (progress) => formatRef.current(springPoint(span.current, progress)));
  useEffect(() => {
    if (Object.is(value, span.current.to)) return;
    span.current = { from: springPoint(span.current, way.get()), to: value };
    way.jump(0);
    way.set(1);
  }, [way, value]);
  return <m.span className={className}>{text}</m.span>;
}
