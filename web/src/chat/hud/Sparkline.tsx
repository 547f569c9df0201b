import { SPARK_HEIGHT, SPARK_WIDTH, sparklinePoints } from "./signals";

/** Recent generation speeds as one line; higher speeds draw higher. */
export function Sparkline({ values, max }: { values: readonly number[]; max: number }) {
  const points = sparklinePoints(values, max);
  return (
    <svg
      className="vantel-sparkline"
      width={SPARK_WIDTH}
      height={SPARK_HEIGHT}
      viewBox={`0 0 ${SPARK_WIDTH} ${SPARK_HEIGHT}`}
      aria-hidden="true"
    >
      {points !== null && <polyline points={points} fill="none" stroke="currentColor" strokeWidth={1.2} />}
    </svg>
  );
}
