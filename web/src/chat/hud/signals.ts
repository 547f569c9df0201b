// The HUD's and the aurora's readings of the chat store as pure functions:
// number formats, sparkline points, the aurora's state and its bands.
import { easeInOut, interpolate } from "motion";
import type { ChatStatus } from "../../stores/chat";

/** Generation speed: one decimal and " tok/s" above 0, else "-- tok/s". */
export const formatSpeed = (value: number) => (Number.isFinite(value) && value > 0 ? `${value.toFixed(1)} tok/s` : "-- tok/s");

/** Time to first token: whole milliseconds above 0, else "TTFT --". */
export const formatTtft = (value: number) => (Number.isFinite(value) && value > 0 ? `TTFT ${Math.round(value)}ms` : "TTFT --");

/** Cost in dollars with four decimals; a value that is not a number shows as 0. */
export const formatCost = (value: number) => `$${(Number.isFinite(value) ? value : 0).toFixed(4)}`;

/** A spring's way from the number shown when a new value came to that value. */
export interface SpringSpan {
  from: number;
  to: number;
}

/**
 * The number shown at a point of the way (0 to 1). A way that starts or ends
 * at a number that is not finite is not walked: the new value shows at once.
 */
export function springPoint({ from, to }: SpringSpan, progress: number): number {
  if (!Number.isFinite(from) || !Number.isFinite(to) || progress >= 1) return to;
  return from + (to - from) * progress;
}

export const SPARK_WIDTH = 80;
export const SPARK_HEIGHT = 18;
export const SPARK_FLOOR = 60;
export const SPARK_POINTS = 30;

/** The scale of the sparkline: 60, or the largest value when it is higher. */
export const sparkMax = (values: readonly number[]) => Math.max(SPARK_FLOOR, ...values);

/** The polyline's points ("x,y" with one decimal each), or null when fewer than two values. */
export function sparklinePoints(values: readonly number[], max: number): string | null {
  const shown = values.slice(-SPARK_POINTS);
  const n = shown.length;
  if (n < 2) return null;
  const m = max > 0 ? max : 1;
  return shown
    .map((value, i) => `${((i / (n - 1)) * SPARK_WIDTH).toFixed(1)},${(SPARK_HEIGHT - (value / m) * SPARK_HEIGHT).toFixed(1)}`)
    .join(" ");
}

export type AuroraState = "idle" | "reasoning" | "tool" | "error";

/** How long the newest error keeps the aurora in its error look. */
export const AURORA_ERROR_MS = 3500;

export interface AuroraInputs {
  now: number;
  /** The stamp of the newest surfaced error, null with none. */
  newestErrorTs: number | null;
  toolRunning: boolean;
  status: ChatStatus;
}

export function auroraState({ now, newestErrorTs, toolRunning, status }: AuroraInputs): AuroraState {
  if (newestErrorTs !== null && now - newestErrorTs < AURORA_ERROR_MS) return "error";
  // A card still open when its run has ended (a tool whose result never came)
  // is no longer running anything: the end of the run is idle.
  if (toolRunning && status !== "ended") return "tool";
  if (status === "running") return "reasoning";
  return "idle";
}

export interface AuroraBand {
  /** Distance from the strip's top, in px. */
  top: 0 | 1 | 2;
  /** A design token's variable name. */
  color: string;
  opacity: readonly number[];
  x?: readonly number[];
  /** Seconds per cycle; 0 for a still band. */
  duration: number;
}

const GOLD = "--draxe-gold";
const GOLD_DIM = "--draxe-gold-dim";
const GOLD_BRIGHT = "--draxe-gold-bright";
const CACHE = "--draxe-cache-glow";
const ERROR = "--draxe-error";

/** Each state's three bands: the one at 1 px first, then 0 px and 2 px. */
export const AURORA_BANDS: Record<AuroraState, readonly AuroraBand[]> = {
  idle: [
    { top: 1, color: GOLD, opacity: [0.1, 0.18, 0.1], duration: 6 },
    { top: 0, color: GOLD_DIM, opacity: [0.05], duration: 0 },
    { top: 2, color: GOLD_DIM, opacity: [0.05], duration: 0 },
  ],
  reasoning: [
    { top: 1, color: GOLD_BRIGHT, opacity: [0.35, 0.85, 0.35], x: [-12, 12, -12], duration: 1.8 },
    { top: 0, color: GOLD, opacity: [0.18, 0.45, 0.18], x: [10, -10, 10], duration: 2.6 },
    { top: 2, color: GOLD, opacity: [0.18, 0.45, 0.18], x: [-8, 8, -8], duration: 2.6 },
  ],
  tool: [
    { top: 1, color: GOLD_BRIGHT, opacity: [0.3, 0.7, 0.3], duration: 2.2 },
    { top: 0, color: CACHE, opacity: [0.25, 0.55, 0.25], duration: 1.6 },
    { top: 2, color: CACHE, opacity: [0.1, 0.3, 0.1], duration: 1.6 },
  ],
  error: [
    { top: 1, color: ERROR, opacity: [0.35, 0.75, 0.35], duration: 1.2 },
    { top: 0, color: ERROR, opacity: [0.2, 0.45, 0.2], duration: 1.2 },
    { top: 2, color: ERROR, opacity: [0.2, 0.45, 0.2], duration: 1.2 },
  ],
};

/** A band that neither changes its opacity nor has a duration stands still. */
export const isStill = (band: AuroraBand) => band.duration === 0 || band.opacity.length === 1;

/** The largest change of opacity from one held level of a pulse to the next: too small to show on a hairline. */
export const PULSE_LEVEL_STEP = 0.01;
// The eased curve is at most about 1.7 times as steep as a straight one.
const EASE_STEEPEST = 2;

/**
 * A pulsing band's cycle as held levels: the opacity keyframes eased in and
 * out, sampled at even steps, each level held until the next. Painted this
 * way, a pulse asks for a frame only when its level changes, not at every
 * display refresh. Offsets run from 0 to 1; the last level equals the first.
 */
export function pulseLevels(band: AuroraBand): { offset: number; opacity: number }[] {
  const swing = band.opacity.slice(1).reduce((sum, value, i) => sum + Math.abs(value - band.opacity[i]), 0);
  // A whole number of levels per keyframe, so that each keyframe is itself a level.
  const segments = band.opacity.length - 1;
  const count = segments * Math.max(1, Math.ceil((swing * EASE_STEEPEST) / PULSE_LEVEL_STEP / segments));
  const stops = band.opacity.map((_, i) => i / (band.opacity.length - 1));
  const level = interpolate(stops, [...band.opacity], { ease: easeInOut });
  return Array.from({ length: count + 1 }, (_, i) => {
    const offset = i / count;
    return { offset, opacity: Math.round(level(offset) * 1000) / 1000 };
  });
}
