import { describe, expect, test } from "vitest";
import { typewriterAdvance } from "./typewriter";

describe("typewriter steps", () => {
  const text = "a".repeat(100);
  test.each([
    ["less than a step", 0, 11, 0, 11],
    ["one step", 0, 12, 2, 0],
    ["a 16 ms frame", 10, 16, 12, 4],
    ["a long frame owes many steps", 0, 120, 20, 0],
    ["never past the text", 96, 120, 100, 0],
  ])("%s", (_label, shown, elapsed, next, carry) => {
    expect(typewriterAdvance(text, shown, elapsed)).toEqual({ shown: next, carry });
  });

  test("1,000 characters arriving at once take about six seconds of frames", () => {
    const long = "x".repeat(1000);
    let state = { shown: 0, carry: 0 };
    let frames = 0;
    while (state.shown < long.length) {
      state = typewriterAdvance(long, state.shown, 16 + state.carry);
      frames += 1;
    }
    expect(frames * 16).toBeGreaterThanOrEqual(5990);
    expect(frames * 16).toBeLessThanOrEqual(6020);
  });

  test("a step never ends between the halves of a surrogate pair", () => {
    expect(typewriterAdvance("a😀b", 0, 12)).toEqual({ shown: 3, carry: 0 });
  });
});
