import { describe, expect, it } from "vitest";
import {
  AURORA_BANDS,
  AURORA_STEP_MS,
  auroraPaused,
  auroraState,
  bandLevel,
  formatCost,
  formatSpeed,
  formatTtft,
  isStill,
  sparkMax,
  sparklinePoints,
  springPoint,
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

describe("the HUD's numbers never print an exponent", () => {
  // The largest readings the chat store takes (see TELEMETRY_LIMITS).
  it.each([
    [formatSpeed, 1e7, "10000000.0 tok/s"],
    [formatTtft, 1e7, "TTFT 10000000ms"],
    [formatCost, 1e6, "$1000000.0000"],
    [formatCost, 1e-9, "$0.0000"],
  ])("%o of %d reads %s", (format, value, text) => {
    expect(format(value)).toBe(text);
    expect(text).not.toMatch(/e[+-]?\d/i);
  });
});

describe("the spring's way", () => {
  it.each([
    [{ from: 0, to: 100 }, 0, 0],
    [{ from: 0, to: 100 }, 0.25, 25],
    [{ from: 1e7, to: 50 }, 0.5, 5e6 + 25],
    [{ from: 1e7, to: 50 }, 1, 50],
    [{ from: 50, to: 10 }, 1.2, 10],
    // A way from or to a number that is not finite shows the new value at once.
    [{ from: Number.NaN, to: 42 }, 0, 42],
    [{ from: Infinity, to: 42 }, 0.1, 42],
    [{ from: 42, to: Infinity }, 0.1, Infinity],
  ])("%o at %d shows %d", (span, progress, shown) => {
    expect(springPoint(span, progress)).toBe(shown);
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
    // A card left open when its run ends (its result never came) does not hold the tool look.
    [{ status: "ended" as const, toolRunning: true }, "idle"],
    [{ status: "ended" as const, toolRunning: true, newestErrorTs: 10_000 - 100 }, "error"],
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

  const moving = Object.entries(AURORA_BANDS).flatMap(([state, bands]) =>
    bands.filter((band) => !isStill(band)).map((band) => [`${state} ${band.top}px`, band, state as keyof typeof AURORA_BANDS] as const),
  );

  it.each(moving)("moves the %s band through its keyframes, eased in and out, once a cycle", (_, band) => {
    const cycle = band.duration * 1000;
    const samples = Array.from({ length: 201 }, (_, i) => bandLevel(band, (i / 200) * cycle));
    const opacities = samples.map((level) => level.opacity);
    expect(samples[0]).toEqual({ opacity: band.opacity[0], x: band.x?.[0] ?? 0 });
    expect(samples[200]).toEqual(samples[0]);
    // The peak is reached halfway, and the curve is flat at the ends.
    expect(samples[100]).toEqual({ opacity: band.opacity[1], x: band.x?.[1] ?? 0 });
    expect(Math.max(...opacities)).toBe(Math.max(...band.opacity));
    expect(Math.min(...opacities)).toBe(Math.min(...band.opacity));
    expect(opacities[1] - opacities[0]).toBeLessThan(opacities[51] - opacities[50]);
    // The next cycle repeats the first.
    expect(bandLevel(band, cycle * 3 + cycle / 4)).toEqual(samples[50]);
  });

  it("holds still bands at their one level", () => {
    expect(AURORA_BANDS.idle.slice(1).map((band) => bandLevel(band, 1234))).toEqual([
      { opacity: 0.05, x: 0 },
      { opacity: 0.05, x: 0 },
    ]);
  });

  it.each(moving)("steps the %s band at least four times from trough to peak, each step a change", (_, band, state) => {
    const step = AURORA_STEP_MS[state];
    const half = (band.duration * 1000) / 2;
    expect(half / step).toBeGreaterThanOrEqual(4);
    const levels = Array.from({ length: Math.floor(half / step) + 1 }, (_, i) => bandLevel(band, i * step).opacity);
    for (let i = 1; i < levels.length; i++) expect(levels[i]).toBeGreaterThan(levels[i - 1]);
  });

  it("steps the idle look at most four times a second, so that it asks for few frames", () => {
    expect(1000 / AURORA_STEP_MS.idle).toBeLessThanOrEqual(4);
    expect(Object.values(AURORA_STEP_MS).every((ms) => ms >= 125)).toBe(true);
  });

  it.each([
    [{ hidden: false, focused: true }, false],
    [{ hidden: false, focused: false }, true],
    [{ hidden: true, focused: false }, true],
    [{ hidden: true, focused: true }, true],
    [{ hidden: false, focused: true, resting: false }, false],
    [{ hidden: false, focused: true, resting: true }, true],
  ])("with the page %o the bands hold still: %s", (attention, paused) => {
    expect(auroraPaused(attention)).toBe(paused);
  });
});
