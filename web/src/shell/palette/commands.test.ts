import { describe, expect, it } from "vitest";
import { neighbourConversation } from "../actions";
import type { SearchHit } from "../../stores/conversations";
import { FakeStore } from "../../../tests/support/fakeStore";
import { BUILT_IN_BOOKMARKS } from "../../stores/bookmarks";
import { VARIANT_ROSTER } from "../../stores/variants";
import { ageText, buildCommands, filterCommands, hitCommand, type PaletteCommand } from "./commands";

const store = new FakeStore();
const conversations = Array.from({ length: 7 }, (_, i) => store.addConversation({ id: `conv_${i}`, title: `Thread ${i}`, turn_count: i }));
const commands = buildCommands({
  conversations,
  bookmarks: [...BUILT_IN_BOOKMARKS, { id: "bm-x", title: "Not a URL", url: "not a url", kind: "site" }],
  variants: VARIANT_ROSTER,
});
const row = (c: PaletteCommand) => [c.id, c.label, c.hint ?? null, c.category];

describe("the command list", () => {
  it("holds the commands in the palette's order with their texts", () => {
    expect(commands.map(row)).toEqual([
      ["conv:new", "New conversation", "Ctrl+N", "Conversation"],
      ["conv:conv_0", "Switch to · Thread 0", "0 turns", "Conversation"],
      ["conv:conv_1", "Switch to · Thread 1", "1 turn", "Conversation"],
      ["conv:conv_2", "Switch to · Thread 2", "2 turns", "Conversation"],
      ["conv:conv_3", "Switch to · Thread 3", "3 turns", "Conversation"],
      ["conv:conv_4", "Switch to · Thread 4", "4 turns", "Conversation"],
      ["list:show", "Show conversation list", "Ctrl+B", "Conversation"],
      ["tab:conversation", "Go to Conversation", "Ctrl+1", "Navigate"],
      ["tab:terminal", "Go to Terminal", "Ctrl+2", "Navigate"],
      ["tab:code", "Go to Code", "Ctrl+3", "Navigate"],
      ["tab:workflow", "Go to Workflow", "Ctrl+4", "Navigate"],
      ["tab:browser", "Go to Browser", "Ctrl+5", "Navigate"],
      ["tab:farm", "Go to Farm", "Ctrl+6", "Navigate"],
      ["tab:model", "Go to Model Lane", "Ctrl+7", "Navigate"],
      ["tab:tools", "Go to Tools", "Ctrl+8", "Navigate"],
      ["tab:memory", "Go to Memory", "Ctrl+9", "Navigate"],
      ["tab:datasets", "Go to Datasets", "Ctrl+0", "Navigate"],
      ["tab:routing", "Go to Routing", null, "Navigate"],
      ["tab:settings", "Go to Settings", null, "Navigate"],
      ["panel-open:ai", "Open Conversation panel", null, "Panel"],
      ["panel-open:terminal", "Open Terminal panel", null, "Panel"],
      ["panel-open:farm", "Open Farm panel", null, "Panel"],
      ["panel-open:code", "Open Code panel", null, "Panel"],
      ["panel-open:workflow", "Open Workflow panel", null, "Panel"],
      ["panel-open:browser", "Open Browser panel", null, "Panel"],
      ["browse:bm-search", "Browse · DuckDuckGo", "duckduckgo.com", "Browser"],
      ["browse:bm-wikipedia", "Browse · Wikipedia", "en.wikipedia.org", "Browser"],
      ["browse:bm-mdn", "Browse · MDN Web Docs", "developer.mozilla.org", "Browser"],
      ["browse:bm-x", "Browse · Not a URL", "not a url", "Browser"],
      ...VARIANT_ROSTER.map((v) => [`variant:${v.label}`, `Switch to variant ${v.label}`, v.description, "Variant"]),
      ["panel:close", "Close focused panel", "Ctrl+W", "Panel"],
      ["panel:duplicate", "Duplicate focused panel", "Ctrl+\\", "Panel"],
      ["panel:split-down", "Split focused panel into new row below", "Ctrl+D", "Panel"],
      ["settings:toggle-internal", "Toggle internal lane aliases", null, "Settings"],
      ["help:shortcuts", "Show keyboard shortcuts", "Ctrl+/", "Help"],
      ["app:reload", "Reload Vantel", null, "Help"],
    ]);
  });

  const ids = (query: string) => filterCommands(commands, query).map((c) => c.id);

  it.each([
    ["ter", ["tab:terminal", "panel-open:terminal", "settings:toggle-internal"]],
    ["  TER ", ["tab:terminal", "panel-open:terminal", "settings:toggle-internal"]],
    ["panel", commands.filter((c) => c.category === "Panel").map((c) => c.id)],
    ["Ctrl+0", ["tab:datasets"]],
    ["wikipedia.org", ["browse:bm-wikipedia"]],
    ["zzqq", []],
  ])("the query %j keeps %j among others", (query, expected) => {
    expect(ids(query)).toEqual(expect.arrayContaining(expected));
    if (expected.length === 0) expect(ids(query)).toEqual([]);
  });

  it("keeps every command for a blank query and never re-ranks", () => {
    expect(ids("   ")).toEqual(commands.map((c) => c.id));
    const kept = ids("o");
    expect(kept).toEqual(commands.map((c) => c.id).filter((id) => kept.includes(id)));
  });

  it("keeps by category and hint as well as label", () => {
    expect(ids("navigate")).toHaveLength(12);
    expect(ids("3 turns")).toEqual(["conv:conv_3"]);
  });
});

describe("content hits", () => {
  const hit = (change: Partial<SearchHit>): SearchHit => ({
    conversation_id: "conv_a",
    conversation_title: "Deploy notes",
    turn_id: "turn_1",
    position: 0,
    role: "user",
    snippet: "the ⟦deploy⟧ script and ⟦deploy⟧ again",
    ts: 0,
    ...change,
  });

  it("shows the snippet without marks, who said it, and the title with the age", () => {
    expect(row(hitCommand(hit({ ts: 1000 }), 1000 + 5 * 60_000))).toEqual([
      "hit:turn_1",
      "the deploy script and deploy again",
      "Deploy notes · 5m ago",
      "You said",
    ]);
    expect(hitCommand(hit({ role: "assistant" }), 0).category).toBe("DraxeLM said");
  });

  it.each([
    [0, "now"],
    [59_999, "now"],
    [60_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [86_399_999, "23h ago"],
    [86_400_000, "1d ago"],
    [40 * 86_400_000, "40d ago"],
  ])("an age of %i ms reads %s", (ms, text) => {
    expect(ageText(ms)).toBe(text);
  });
});

describe("previous and next conversation", () => {
  const list = [{ id: "a" }, { id: "b" }, { id: "c" }];
  it.each([
    ["b", 1, "c"],
    ["c", 1, "a"],
    ["a", -1, "c"],
    ["b", -1, "a"],
    [null, -1, "a"],
    ["gone", 1, "a"],
  ] as const)("from %s by %i goes to %s", (active, step, target) => {
    expect(neighbourConversation(list, active, step)).toBe(target);
  });

  it("does nothing with no conversations", () => {
    expect(neighbourConversation([], "a", 1)).toBeNull();
  });
});
