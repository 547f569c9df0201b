// Motion constants handed to the animation library: durations in seconds,
// easings as cubic-Bézier control points.
export const motionDuration = {
  quick: 0.18,
  smooth: 0.32,
  expand: 0.45,
  breathe: 1.8,
  pulse: 0.5,
  toast: 2.5,
} as const;

type Bezier = [number, number, number, number];

export const motionEase: { snap: Bezier; ambient: Bezier; gentle: Bezier } = {
  snap: [0.16, 1, 0.3, 1],
  ambient: [0.4, 0, 0.6, 1],
  gentle: [0.4, 0, 0.2, 1],
};

export const motionOffset = { rise: 8 } as const;
