import { describe, expect, it } from "vitest";
import { nextTabbable } from "./keyboardHold";

// Stand-ins for the dialog's fields: only their identity matters here.
const [a, b, c] = ["a", "b", "c"].map((name) => ({ name }) as unknown as HTMLElement);
const fields = [a, b, c];
const outside = { name: "outside" } as unknown as HTMLElement;

describe("the walk of Tab inside a dialog", () => {
  it.each([
    [a, 1, b],
    [c, 1, a],
    [a, -1, c],
    [b, -1, a],
    [outside, 1, a],
    [outside, -1, c],
    [null, 1, a],
  ] as const)("from %o by %i goes to %o, wrapping at the ends", (from, step, to) => {
    expect(nextTabbable(fields, from, step)).toBe(to);
  });

  it("has nowhere to go in a dialog without fields", () => {
    expect(nextTabbable([], a, 1)).toBeNull();
  });
});
