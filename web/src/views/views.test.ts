// What the full-page views compute: catalogue filters, tier counts, table row
// delays, the corpus figures, ages, counts of turns, pinned-attachment filters
// and the store's path as shown.
import { describe, expect, it } from "vitest";
import type { FileAttachment, SnippetAttachment } from "../stores/chatContext";
import type { Conversation } from "../stores/conversations";
import { FakeStore } from "../../tests/support/fakeStore";
import { normalizeTools, type ModelEntry, type ToolEntry } from "../stores/introspection";
import { filterModels, filterTools, rowDelay, tierCounts, tierTooltip } from "./catalogue";
import { corpusFigures, DAY, pinnedMatches, relativeAge, storagePath, turnsLabel } from "./records";

const tool = (name: string, doc = ""): ToolEntry => ({ name, doc });
const CATALOGUE = [
  tool("read_file", "Read a file from disk"),
  tool("write_file", "Write a file to disk"),
  tool("execute_shell", "Run a shell command"),
  tool("browse_url", "Open a page and read it"),
  tool("frobnicate", "Write the frob"),
];

describe("the tool catalogue", () => {
  it("counts tools per risk tier, names in no risk set under unknown", () => {
    expect(tierCounts(CATALOGUE)).toEqual({ safe: 1, sensitive: 1, dangerous: 2, unknown: 1 });
    expect(tierCounts([])).toEqual({ safe: 0, sensitive: 0, dangerous: 0, unknown: 0 });
  });

  it.each([
    [1, "1 safe tool — click to filter"],
    [0, "0 safe tools — click to filter"],
    [12, "12 safe tools — click to filter"],
  ])("writes the tooltip of a chip counting %i", (count, text) => {
    expect(tierTooltip("safe", count)).toBe(text);
  });

  it.each([
    [null, "", ["read_file", "write_file", "execute_shell", "browse_url", "frobnicate"]],
    ["dangerous", "", ["write_file", "execute_shell"]],
    ["dangerous", "WRITE", ["write_file"]],
    ["dangerous", "shell", ["execute_shell"]],
    [null, "write", ["write_file", "frobnicate"]],
    ["unknown", "disk", []],
    ["safe", "DISK", ["read_file"]],
  ] as const)("tier %s then search %j keeps %j", (tier, search, names) => {
    expect(filterTools(CATALOGUE, tier, search).map((t) => t.name)).toEqual(names);
  });

  it("filters normalised odd entries without failing", () => {
    const odd = normalizeTools([{ name: 42, doc: null }, { doc: ["x"] }, "stray", null]);
    expect(odd).toEqual([tool("42"), tool("", '["x"]')]);
    expect(filterTools(odd, null, "4").map((t) => t.name)).toEqual(["42"]);
    expect(tierCounts(odd).unknown).toBe(2);
  });
});

describe("the model chain filter", () => {
  const model = (name: string, tier = "", provider = "", description = "", kind = ""): ModelEntry => ({ name, tier, provider, description, kind });
  const CHAIN = [
    model("router-small", "router", "local", "Picks a lane", "router"),
    model("quick", "fast", "Hosted", "Low latency", "chat"),
    model("_error", "", "", "MODEL_CHAIN import failed: no module"),
  ];

  it.each([
    ["ROUTER", ["router-small"]],
    ["hosted", ["quick"]],
    ["latency", ["quick"]],
    ["import failed", ["_error"]],
    ["chat", []],
    ["nothing here", []],
  ])("%j finds %j by name, tier, provider or description, never by kind", (filter, names) => {
    expect(filterModels(CHAIN, filter).map((m) => m.name)).toEqual(names);
  });
});

describe("table rows", () => {
  it.each([
    [0, 0],
    [1, 0.01],
    [29, 0.29],
    [30, 0.3],
    [31, 0.3],
    [500, 0.3],
  ])("row %i waits %f s", (index, delay) => {
    expect(rowDelay(index)).toBeCloseTo(delay, 10);
  });
});

const NOW = Date.UTC(2026, 5, 1, 12, 0, 0);
// Records as the store makes them, with the times each case needs.
const conversation = (change: Partial<Conversation>): Conversation =>
  new FakeStore().addConversation({ created_at: NOW, updated_at: NOW, ...change });

describe("the corpus figures", () => {
  it("with no conversations are all 0, days of history included", () => {
    expect(corpusFigures([], NOW)).toEqual({ conversations: 0, turns: 0, chars: 0, days: 0 });
  });

  it("sum turns, weigh each preview by its turns and count whole days back to the oldest non-zero creation", () => {
    const list = [
      conversation({ turn_count: 4, preview: "hello", created_at: NOW - 2.5 * DAY }),
      conversation({ turn_count: 3, preview: null, created_at: 0 }),
      conversation({ turn_count: 1, preview: "ab", created_at: NOW - 1000 }),
    ];
    expect(corpusFigures(list, NOW)).toEqual({ conversations: 3, turns: 8, chars: 22, days: 2 });
  });

  it("never count days below 0 for a creation time in the future", () => {
    expect(corpusFigures([conversation({ created_at: NOW + 5 * DAY })], NOW).days).toBe(0);
  });
});

describe("ages and counts", () => {
  it.each([
    [0, "just now"],
    [59_999, "just now"],
    [60_000, "1m ago"],
    [59 * 60_000 + 59_999, "59m ago"],
    [3_600_000, "1h ago"],
    [DAY - 1, "23h ago"],
    [DAY, "1d ago"],
    [40 * DAY, "40d ago"],
  ])("%i ms ago reads %j", (age, text) => {
    expect(relativeAge(NOW - age, NOW)).toBe(text);
  });

  it.each([
    [0, "0 turns"],
    [1, "1 turn"],
    [2, "2 turns"],
  ])("%i gives %j", (count, text) => {
    expect(turnsLabel(count)).toBe(text);
  });
});

describe("pinned attachments", () => {
  const file: FileAttachment = { id: "f", kind: "file", display: "Notes.md", path: "Projects/app/docs/notes.md", content: "", bytes: 1, pinned: true };
  const snippet: SnippetAttachment = { id: "s", kind: "snippet", display: "query plan", content: "docs" };

  it.each([
    [file, "", true],
    [file, "NOTES", true],
    [file, "app/docs", true],
    [file, "readme", false],
    [snippet, "PLAN", true],
    [snippet, "docs", false],
  ] as const)("%#: filter %j passes: %s", (attachment, filter, passes) => {
    expect(pinnedMatches(attachment, filter)).toBe(passes);
  });
});

describe("the store's path as shown", () => {
  it.each([
    ["/root/.local/share/com.draxe.vantel", "/root", "~/.local/share/com.draxe.vantel/vantel.db"],
    ["/home/op/.local/share/com.draxe.vantel/", "/home/op/", "~/.local/share/com.draxe.vantel/vantel.db"],
    ["/home/operator/data", "/home/op", "/home/operator/data/vantel.db"],
    ["/srv/vantel", null, "/srv/vantel/vantel.db"],
    ["/home/op", "/home/op", "~/vantel.db"],
  ])("data folder %j under home %j reads %j", (dataDir, home, shown) => {
    expect(storagePath(dataDir, home)).toBe(shown);
  });
});
