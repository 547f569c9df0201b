import { m } from "motion/react";
import { smoothEntrance } from "./ViewFrame";

const grouping = new Intl.NumberFormat();

/** One figure over its label; it enters growing from 95 % while fading in. */
export function StatTile({ value, label, delay = 0 }: { value: number; label: string; delay?: number }) {
  return (
    <m.div
      className="vantel-stat"
      data-label={label}
      initial={{ opacity: 0, scale: 0.95 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={smoothEntrance(delay)}
    >
      <div className="vantel-stat-value">{grouping.format(value)}</div>
      <div className="vantel-stat-label">{label}</div>
    </m.div>
  );
}

/** Figures as tiles in the grid of three columns, each entering 50 ms after the one before. */
export function StatGrid({ figures }: { figures: readonly (readonly [value: number, label: string])[] }) {
  return (
    <div className="vantel-stat-grid">
      {figures.map(([value, label], index) => (
        <StatTile key={label} value={value} label={label} delay={index * 0.05} />
      ))}
    </div>
  );
}
