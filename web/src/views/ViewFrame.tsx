import type { CSSProperties, ReactNode } from "react";
import { motionDuration, motionEase } from "../ui/motion";
import "./views.css";

/** The frame of the full-page views: title, subtitle, then sections. `name` is the view component's name, which tests find it by. */
export function ViewFrame({ name, title, subtitle, children }: { name: string; title: string; subtitle?: ReactNode; children?: ReactNode }) {
  return (
    <div className="vantel-tab" data-view={name}>
      <header className="vantel-tab-head">
        <h1 className="vantel-tab-title">{title}</h1>
        {subtitle && <p className="vantel-tab-subtitle">{subtitle}</p>}
      </header>
      {children}
    </div>
  );
}

export function ViewSection({ title, children, className }: { title: string; children?: ReactNode; className?: string }) {
  return (
    <section className={["vantel-tab-section", className].filter(Boolean).join(" ")} data-section={title}>
      <h2 className="vantel-tab-section-title">{title}</h2>
      {children}
    </section>
  );
}

const bezier = (points: readonly number[]) => `cubic-bezier(${points.join(", ")})`;

/**
 * The style of a style-sheet entrance (class "vantel-enter-rise" and kin) with
 * the kit's smooth duration and snap easing. Long lists enter this way rather
 * than through the animation library, so a view with hundreds of rows still
 * paints within a frame or two.
 */
export const entranceStyle = (delay = 0): CSSProperties => ({
  animationDuration: `${motionDuration.smooth}s`,
  animationTimingFunction: bezier(motionEase.snap),
  animationDelay: delay ? `${delay}s` : undefined,
});

/** The animation library's transition for an entrance with the kit's smooth duration and snap easing. */
export const smoothEntrance = (delay = 0) => ({ duration: motionDuration.smooth, ease: motionEase.snap, delay });
