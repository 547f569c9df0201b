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

/**
 * How often each look moves its bands, in milliseconds between steps. Every
 * step is a frame of the window, painted in software when there is no GPU
 * (some 10 to 15 ms of work over the program and its web process, whatever
 * the size of the change), so a look steps only as often as its motion needs
 * to read as motion: the slow idle breath three times a second, the run
 * looks at the clock's rate, which still gives the shortest cycle (1.2 s) four
 * steps from trough to peak.
 */
export const AURORA_STEP_MS: Record<AuroraState, number> = {
  idle: 300,
  reasoning: 150,
  tool: 150,
  error: 150,
};

export interface BandLevel {
  opacity: number;
  /** Horizontal offset in px; 0 for a band without one. */
  x: number;
}

/**
 * Where a band stands `elapsedMs` after its look began: its keyframes eased
 * in and out, repeating over the band's duration. Opacity is kept to a
 * thousandth and the offset to a tenth of a pixel, so that a step that would
 * change nothing visible writes nothing.
 */
export function bandLevel(band: AuroraBand, elapsedMs: number): BandLevel {
  const cycle = band.duration * 1000;
  const progress = isStill(band) ? 0 : (((elapsedMs % cycle) + cycle) % cycle) / cycle;
  if (progress === 0) return { opacity: band.opacity[0], x: band.x?.[0] ?? 0 };
  const curve = curveOf(band);
  return { opacity: Math.round(curve.opacity(progress) * 1000) / 1000, x: Math.round(curve.x(progress) * 10) / 10 };
}

// Each band's eased curves, made once.
const curves = new WeakMap<AuroraBand, { opacity: (progress: number) => number; x: (progress: number) => number }>();

function curveOf(band: AuroraBand) {
  let curve = curves.get(band);
  if (!curve) {
    const eased = (values: readonly number[]) =>
      interpolate(
        values.map((_, i) => i / (values.length - 1)),
        [...values],
        { ease: easeInOut },
      );
    curve = { opacity: eased(band.opacity), x: band.x ? eased(band.x) : () => 0 };
    curves.set(band, curve);
  }
  return curve;
}

/** What the aurora knows of the window: whether the page is hidden, whether it has the focus, and whether the idle look rests. */
export interface PageAttention {
  hidden: boolean;
  focused: boolean;
  /** The look is idle and nobody has moved the pointer or pressed a key in the window for AURORA_REST_MS. */
  resting?: boolean;
}

/** After this long without the operator's pointer or keys in the window, the idle breath rests until they come back. */
export const AURORA_REST_MS = 10_000;

/**
 * The bands hold still while the window is hidden or another window has the
 * focus, and the idle breath also while nobody is at the window: nobody is
 * watching the hairline then, and every step would still cost a repaint of
 * the window. The state itself keeps following the store, and its colours
 * stay.
 */
export const auroraPaused = ({ hidden, focused, resting = false }: PageAttention) => hidden || !focused || resting;
