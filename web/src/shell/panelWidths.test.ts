import { describe, expect, test } from "vitest";
import type { Panel } from "../stores/panels";
import { LIST_WIDTH, keptLayout, listFoldedFor, listFolds, rowMinWidth, workspaceMinWidth } from "./panelWidths";
import { FOUR, LIST_FOLD_CASES, ONE, TWO } from "../../tests/support/listFoldCases";

describe("panel widths", () => {
  test.each([
    ["no layout before: even shares", null, ["a", "b"], { a: 50, b: 50 }],
    ["a panel joins: the others keep their proportion", { a: 70, b: 30 }, ["a", "b", "c"], { a: (70 / 100) * (200 / 3), b: (30 / 100) * (200 / 3), c: 100 / 3 }],
    ["a panel leaves: the others share its room in proportion", { a: 50, b: 30, c: 20 }, ["a", "b"], { a: 62.5, b: 37.5 }],
    ["a panel moves in from another row and one leaves", { a: 60, b: 40 }, ["a", "x"], { a: 50, x: 50 }],
  ] as const)("%s", (_label, before, ids, expected) => {
    const layout = keptLayout(before, ids);
    expect(Object.keys(layout)).toEqual([...ids]);
    for (const id of ids) expect(layout[id]).toBeCloseTo(expected[id as keyof typeof expected], 6);
    expect(Object.values(layout).reduce((sum, share) => sum + share, 0)).toBeCloseTo(100, 6);
  });

  test("a row's minimum is its panels' minimums and separators; the workspace's is its widest row's", () => {
    expect(rowMinWidth([{ type: "ai" }, { type: "terminal" }, { type: "code" }])).toBe(460 + 400 + 420 + 2);
    expect(rowMinWidth([{ type: "later-type" }])).toBe(320);
    expect(workspaceMinWidth([[{ type: "ai" }], [{ type: "terminal" }, { type: "code" }]])).toBe(821);
  });

  test.each([
    [668, 248, 861, true],
    [900, 248, 861, false],
    [500, 0, 861, false],
  ])("beside a workspace of %i px the list of %i px folds for panels needing %i px: %s", (workspace, list, needed, folds) => {
    expect(listFolds(workspace, list, needed)).toBe(folds);
  });

  // The workspace beside the list in a window of this width: the rail (188 px,
  // its icons alone 56 px at 1,024 px and less) and the main area's 48 px
  // insets on each side go first.
  const roomAt = (width: number) => width - (width <= 1024 ? 56 : 188) - 96 - LIST_WIDTH;
  const panels = (...types: string[]): Panel[] => types.map((type, i) => ({ id: `${type}-${i}`, type, focused: i === 0 }));

  test.each(LIST_FOLD_CASES)("at %i px beside %j the list folds: %s", (width, open, folds) => {
    expect(listFoldedFor(roomAt(width), false, panels(...open))).toBe(folds);
  });

  test("the list folds for the widest row only, always in a narrow window, and not before the window is measured", () => {
    const rows = panels(...TWO).map((panel, i) => ({ ...panel, row: i }));
    expect(listFoldedFor(roomAt(1200), false, rows)).toBe(false);
    expect(listFoldedFor(roomAt(1920), true, panels(...ONE))).toBe(true);
    expect(listFoldedFor(null, false, panels(...FOUR))).toBe(false);
    expect(listFoldedFor(roomAt(1200), false, [])).toBe(false);
  });
});
