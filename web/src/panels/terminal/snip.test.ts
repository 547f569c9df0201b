import { describe, expect, test } from "vitest";
import { snipLines, type SnipBuffer } from "./snip";

/** A buffer of rows (already one per screen row) with the screen's top at `baseY`. */
function buffer(rows: string[], baseY: number, cursorY: number): SnipBuffer {
  return {
    baseY,
    cursorY,
    length: rows.length,
    getLine: (y) => (y in rows ? { translateToString: (trim) => (trim ? rows[y].replace(/ +$/, "") : rows[y]) } : undefined),
  };
}

const numbered = (count: number) => Array.from({ length: count }, (_, i) => `line ${i}`);

describe("snipLines", () => {
  test.each([
    {
      name: "cursor on line 12 without scroll-back takes lines 0 to 12",
      rows: numbered(30),
      baseY: 0,
      cursorY: 12,
      first: "line 0",
      last: "line 12",
      count: 13,
    },
    {
      name: "cursor on line 99 takes only lines 60 to 99",
      rows: numbered(120),
      baseY: 76,
      cursorY: 23,
      first: "line 60",
      last: "line 99",
      count: 40,
    },
  ])("$name", ({ rows, baseY, cursorY, first, last, count }) => {
    const lines = snipLines(buffer(rows, baseY, cursorY));
    expect(lines).toHaveLength(count);
    expect(lines[0]).toBe(first);
    expect(lines.at(-1)).toBe(last);
  });

  test("rows below the cursor are never taken, trailing empty rows are dropped and inner ones kept", () => {
    const rows = ["$ ls", "", "a  b   ", "", "   ", "below"];
    expect(snipLines(buffer(rows, 0, 4))).toEqual(["$ ls", "", "a  b"]);
  });

  test("a wrapped line is one entry per screen row", () => {
    const rows = ["$ echo " + "x".repeat(73), "x".repeat(80), "xxxx", "$"];
    const lines = snipLines(buffer(rows, 0, 3));
    expect(lines).toEqual(rows);
  });

  test("trailing white space of every kind is stripped", () => {
    expect(snipLines(buffer(["tab\t", "nbsp\u00a0 "], 0, 1))).toEqual(["tab", "nbsp"]);
  });

  test("all blank rows give nothing", () => {
    expect(snipLines(buffer(["", "   ", "\t"], 0, 2))).toEqual([]);
  });
});
