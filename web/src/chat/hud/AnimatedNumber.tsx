import { useEffect } from "react";
import { m, useSpring, useTransform } from "motion/react";

/** The spring every HUD number follows. */
export const NUMBER_SPRING = { stiffness: 80, damping: 20 } as const;

/**
 * A number that follows `value` on a spring. It starts at its first value
 * without animating; later values restart the spring from where it stands.
 * The text is set on the animation library's frame clock, so the frames of a
 * change do not render the component again.
 */
export function AnimatedNumber({ value, format, className }: { value: number; format: (value: number) => string; className?: string }) {
  const spring = useSpring(value, NUMBER_SPRING);
  const text = useTransform(spring, format);
  useEffect(() => {
    spring.set(value);
  }, [spring, value]);
  return <m.span className={className}>{text}</m.span>;
}
