import { describe, expect, test } from "vitest";
import {
  addPanel,
  closeFocused,
  closePanel,
  duplicateFocused,
  focusPanel,
  groupRows,
  newPanelId,
  splitFocusedDown,
  type Panel,
} from "./panelLayout";

// Compact notation: "id:type*@row" where * marks focus and @row is optional.
function parse(layout: string): Panel[] {
  return layout
    .split(" ")
    .filter(Boolean)
    .map((item) => {
      const m = /^([^:]+):([a-z]+)(\*?)(?:@(\d+))?$/.exec(item);
      if (!m) throw new Error(item);
      const panel: Panel = { id: m[1], type: m[2], focused: m[3] === "*" };
      if (m[4] !== undefined) panel.row = Number(m[4]);
      return panel;
    });
}
const show = (panels: Panel[]) =>
  panels.map((p) => `${p.id}:${p.type}${p.focused ? "*" : ""}${p.row !== undefined ? `@${p.row}` : ""}`).join(" ");

let counter = 0;
const makeId = (type: string) => `${type}-n${++counter}`;

describe("addPanel", () => {
  test.each([
    ["a:ai*", "terminal", true, "a:ai n:terminal*"],
    ["a:ai* t:terminal", "terminal", true, "a:ai t:terminal*"],
    ["a:ai* t:terminal", "terminal", false, "a:ai* t:terminal"],
    ["a:ai* b:browser", "browser", true, "a:ai b:browser n:browser*"],
    ["a:ai*", "code", false, "a:ai* n:code"],
    ["", "farm", true, "n:farm*"],
    ["t1:terminal t2:terminal* a:ai", "terminal", true, "t1:terminal* t2:terminal a:ai"],
  ])("%s + %s (focus %s) gives %s", (before, type, focus, after) => {
    const result = addPanel(parse(before), type, focus, undefined, () => "n");
    expect(show(result)).toBe(after);
  });

  test("a payload travels with a new panel", () => {
    const [, added] = addPanel(parse("a:ai*"), "browser", true, { url: "https://example.org" }, () => "b");
    expect(added).toEqual({ id: "b", type: "browser", focused: true, payload: { url: "https://example.org" } });
  });
});

describe("closePanel and closeFocused", () => {
  test.each([
    ["a:ai b:code* c:farm", "b", "a:ai c:farm*"],
    ["a:ai* b:code c:farm", "b", "a:ai* c:farm"],
    ["a:ai*", "a", ""],
    ["a:ai*", "zzz", "a:ai*"],
    ["a:ai b:code", "a", "b:code*"],
  ])("closing in %s the panel %s gives %s", (before, id, after) => {
    expect(show(closePanel(parse(before), id))).toBe(after);
  });

  test("closeFocused closes only a focused panel", () => {
    expect(show(closeFocused(parse("a:ai b:code* c:farm")))).toBe("a:ai c:farm*");
    expect(show(closeFocused(parse("a:ai b:code")))).toBe("a:ai b:code");
  });
});

describe("splitFocusedDown", () => {
  test.each([
    ["a:ai*", "a:ai*@0"],
    ["a:ai* b:code", "a:ai*@1 b:code"],
    ["a:ai b:code* c:farm@1", "a:ai b:code*@2 c:farm@1"],
    ["a:ai b:code@2 c:farm*@2", "a:ai b:code@2 c:farm*@1"],
    ["a:ai@1 b:code*@1", "a:ai@1 b:code*@0"],
    ["a:ai b:code", "a:ai b:code"],
  ])("%s gives %s", (before, after) => {
    expect(show(splitFocusedDown(parse(before)))).toBe(after);
  });
});

describe("duplicateFocused and focusPanel", () => {
  test("a duplicate keeps type, payload and row and ignores the single rule", () => {
    const panels: Panel[] = [
      { id: "t", type: "terminal", focused: true, row: 1, payload: { x: 1 } },
      { id: "a", type: "ai", focused: false },
    ];
    expect(duplicateFocused(panels, () => "t2")).toEqual([
      { id: "t", type: "terminal", focused: false, row: 1, payload: { x: 1 } },
      { id: "a", type: "ai", focused: false },
      { id: "t2", type: "terminal", focused: true, row: 1, payload: { x: 1 } },
    ]);
    expect(show(duplicateFocused(parse("a:ai"), makeId))).toBe("a:ai");
  });

  test("focusing an unknown id leaves nothing focused", () => {
    expect(show(focusPanel(parse("a:ai* b:code"), "b"))).toBe("a:ai b:code*");
    expect(show(focusPanel(parse("a:ai* b:code"), "nope"))).toBe("a:ai b:code");
  });
});

test("groupRows orders rows ascending and keeps list order inside a row", () => {
  const rows = groupRows(parse("a:ai@2 b:code c:farm@2 d:browser@0 e:terminal@1"));
  expect(rows.map((row) => row.map((p) => p.id).join(""))).toEqual(["bd", "e", "ac"]);
});

test("new panel ids follow type-millis-n and avoid ids in use", () => {
  const draws = [0.5, 0.5, 0.0429];
  const id = newPanelId("terminal", new Set(["terminal-1700-500"]), 1700, () => draws.shift()!);
  expect(id).toBe("terminal-1700-42");
  expect(newPanelId("code", new Set())).toMatch(/^code-\d+-\d{1,3}$/);
});
