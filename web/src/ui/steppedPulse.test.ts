import { describe, expect, it } from "vitest";
import { PULSE_STEP_MS, pulseAt } from "./steppedPulse";

describe("a stepped pulse", () => {
  it.each([
    [0, 0.4],
    [300, 0.7],
    [600, 1],
    [900, 0.7],
    [1200, 0.4],
    [1200 * 5 + 600, 1],
  ])("%d ms into the thinking dot's pulse stands at %d", (elapsed, opacity) => {
    expect(pulseAt([0.4, 1, 0.4], 1200, elapsed)).toBeCloseTo(opacity, 2);
  });

  it("rises step by step from trough to peak, at least four steps on the way", () => {
    const steps = Array.from({ length: Math.floor(600 / PULSE_STEP_MS) + 1 }, (_, i) => pulseAt([0.6, 1, 0.6], 1200, i * PULSE_STEP_MS));
    expect(steps.length).toBeGreaterThanOrEqual(5);
    for (let i = 1; i < steps.length; i++) expect(steps[i]).toBeGreaterThan(steps[i - 1]);
  });
});
