import { describe, expect, it } from "vitest";
import {
  AURORA_BANDS,
  auroraState,
  formatCost,
  formatSpeed,
  formatTtft,
  isStill,
  sparkMax,
  sparklinePoints,
  type AuroraInputs,
} from "./signals";

describe("the HUD's numbers", () => {
  it.each([
    [0, "-- tok/s", "TTFT --", "$0.0000"],
    [Number.NaN, "-- tok/s", "TTFT --", "$0.0000"],
    [-3, "-- tok/s", "TTFT --", "$-3.0000"],
    [0.04, "0.0 tok/s", "TTFT 0ms", "$0.0400"],
    [42.25, "42.3 tok/s", "TTFT 42ms", "$42.2500"],
    [812.5, "812.5 tok/s", "TTFT 813ms", "$812.5000"],
    [1234567.891, "1234567.9 tok/s", "TTFT 1234568ms", "$1234567.8910"],
    [Number.POSITIVE_INFINITY, "-- tok/s", "TTFT --", "$0.0000"],
  ])("%d reads %s, %s and %s", (value, speed, ttft, cost) => {
    expect([formatSpeed(value), formatTtft(value), formatCost(value)]).toEqual([speed, ttft, cost]);
  });
});

describe("the sparkline", () => {
  it.each([
    [[], null],
    [[30], null],
    [[10, 20], "0.0,15.0 80.0,12.0"],
    [[0, 60, 30], "0.0,18.0 40.0,0.0 80.0,9.0"],
    [[120, 60], "0.0,0.0 80.0,9.0"],
  ])("%j draws %s", (values, points) => {
    expect(sparklinePoints(values, sparkMax(values))).toBe(points);
  });

  it("scales by 1 when the max is not above 0, and draws the newest 30 points at most", () => {
    expect(sparklinePoints([0, 1], 0)).toBe("0.0,18.0 80.0,0.0");
    const values = Array.from({ length: 40 }, (_, i) => i);
    expect(sparklinePoints(values, 60)!.split(" ")).toHaveLength(30);
    expect(sparklinePoints(values, 60)!.split(" ")[0]).toBe(`0.0,${(18 - (10 / 60) * 18).toFixed(1)}`);
  });
});

describe("the aurora", () => {
  const at = (change: Partial<AuroraInputs>): AuroraInputs => ({ now: 10_000, newestErrorTs: null, toolRunning: false, status: "idle", ...change });
  it.each([
    [{}, "idle"],
    [{ status: "ended" as const }, "idle"],
    [{ status: "running" as const }, "reasoning"],
    [{ status: "running" as const, toolRunning: true }, "tool"],
    [{ toolRunning: true }, "tool"],
    [{ status: "running" as const, toolRunning: true, newestErrorTs: 10_000 - 3499 }, "error"],
    [{ status: "running" as const, newestErrorTs: 10_000 - 3500 }, "reasoning"],
    [{ newestErrorTs: 10_000 - 20_000 }, "idle"],
  ])("%o shows %s", (change, state) => {
    expect(auroraState(at(change))).toBe(state);
  });

  it("draws the bands of each state as the table gives them", () => {
    const table = Object.fromEntries(
      Object.entries(AURORA_BANDS).map(([state, bands]) => [
        state,
        bands.map((b) => `${b.top}px ${b.color.replace("--draxe-", "")} ${b.opacity.join(",")}${b.x ? ` x ${b.x.join(",")}` : ""} ${b.duration}s${isStill(b) ? " still" : ""}`),
      ]),
    );
    expect(table).toEqual({
      idle: ["1px gold 0.1,0.18,0.1 6s", "0px gold-dim 0.05 0s still", "2px gold-dim 0.05 0s still"],
      reasoning: ["1px gold-bright 0.35,0.85,0.35 x -12,12,-12 1.8s", "0px gold 0.18,0.45,0.18 x 10,-10,10 2.6s", "2px gold 0.18,0.45,0.18 x -8,8,-8 2.6s"],
      tool: ["1px gold-bright 0.3,0.7,0.3 2.2s", "0px cache-glow 0.25,0.55,0.25 1.6s", "2px cache-glow 0.1,0.3,0.1 1.6s"],
      error: ["1px error 0.35,0.75,0.35 1.2s", "0px error 0.2,0.45,0.2 1.2s", "2px error 0.2,0.45,0.2 1.2s"],
    });
  });
});
