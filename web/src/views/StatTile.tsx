import type { ReactNode } from "react";
import { motion } from "motion/react";
import { smoothEntrance } from "./ViewFrame";

const grouping = new Intl.NumberFormat();

/** One figure over its label; it enters growing from 95 % while fading in. */
export function StatTile({ value, label, delay = 0 }: { value: number; label: string; delay?: number }) {
  return (
    <motion.div
      className="vantel-stat"
      data-label={label}
      initial={{ opacity: 0, scale: 0.95 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={smoothEntrance(delay)}
    >
      <div className="vantel-stat-value">{grouping.format(value)}</div>
      <div className="vantel-stat-label">{label}</div>
    </motion.div>
  );
}

export function StatGrid({ children }: { children: ReactNode }) {
  return <div className="vantel-stat-grid">{children}</div>;
}

/** The delays of a row of tiles: each 50 ms after the one before. */
export const tileDelay = (index: number) => index * 0.05;
