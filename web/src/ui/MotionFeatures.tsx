import { LazyMotion } from "motion/react";
import type { ReactNode } from "react";

const loadFeatures = () => import("./animationFeatures").then((module) => module.default);

/**
 * Animated elements are the light `m` kind; what makes them move arrives in
 * its own chunk, asked for at once, so the entry script stays small. Until it
 * is in, they stand still in their first state.
 */
export function MotionFeatures({ children }: { children: ReactNode }) {
  return (
    <LazyMotion features={loadFeatures} strict>
      {children}
    </LazyMotion>
  );
}
