import { describe, expect, test } from "vitest";
import type { Conversation, StoredTurn } from "../../stores/conversations";
import { conversationRecord, storedTurnRecord } from "../../../tests/support/records.mjs";
import {
  chatTurnsFromStored,
  codeRootFor,
  dayGroup,
  filterMatch,
  groupConversations,
  plainPreview,
  readTurnMeta,
  relativeTime,
  shortenWorkspacePath,
  titleParts,
} from "./listModel";

// A fixed local clock: 16 December 2026, 15:30 local time.
const NOW = new Date(2026, 11, 16, 15, 30).getTime();
const MIDNIGHT = new Date(2026, 11, 16).getTime();
const DAY = 86_400_000;

const conversation = (id: string, change: Partial<Conversation> = {}): Conversation =>
  conversationRecord(id, { updated_at: NOW, ...change });

describe("day groups", () => {
  test.each([
    ["now", NOW, "Today"],
    ["today's midnight", MIDNIGHT, "Today"],
    ["a millisecond before midnight", MIDNIGHT - 1, "Yesterday"],
    ["exactly 24 hours before midnight", MIDNIGHT - DAY, "Yesterday"],
    ["just before that", MIDNIGHT - DAY - 1, "This week"],
    ["7 days ago", NOW - 7 * DAY, "This week"],
    ["7 days and a millisecond ago", NOW - 7 * DAY - 1, "Older"],
  ])("%s is %s", (_label, at, group) => {
    expect(dayGroup(at, NOW)).toBe(group);
  });

  test("pinned first, then the day groups in list order, empty groups left out", () => {
    const list = [
      conversation("pinned-old", { pinned: true, updated_at: NOW - 30 * DAY }),
      conversation("today"),
      conversation("old", { updated_at: NOW - 30 * DAY }),
      conversation("today-2", { updated_at: NOW - 1000 }),
    ];
    expect(groupConversations(list, NOW).map((g) => [g.label, g.items.map((c) => c.id)])).toEqual([
      ["Pinned", ["pinned-old"]],
      ["Today", ["today", "today-2"]],
      ["Older", ["old"]],
    ]);
  });
});

describe("relative time", () => {
  const longAgo = new Date(2026, 2, 5, 9, 0).getTime();
  test.each([
    [NOW + 5000, "just now"],
    [NOW - 59_999, "just now"],
    [NOW - 60_000, "1m"],
    [NOW - 3_599_999, "59m"],
    [NOW - 3_600_000, "1h"],
    [NOW - DAY + 1, "23h"],
    [longAgo, "3/5"],
  ])("%i", (at, text) => {
    expect(relativeTime(at, NOW)).toBe(text);
  });
});

describe("filter", () => {
  const hits = new Set(["deep"]);
  test.each([
    ["", "x", "all"],
    ["  ", "x", "all"],
    [" Build ", "build script", "text"],
    ["scr", "build script", "text"],
    ["refactor", "deep", "content"],
    ["refactor", "other", "none"],
  ])("filter %j on %s", (filter, id, match) => {
    const c = conversation(id, { title: id, preview: id === "build script" ? null : "nothing here" });
    expect(filterMatch(c, filter, hits)).toBe(match);
  });

  test("the preview matches too", () => {
    expect(filterMatch(conversation("a", { preview: "About RUST lifetimes" }), "rust", new Set())).toBe("text");
  });
});

describe("workspace paths", () => {
  const home = "/home/op";
  test.each([
    ["/home/op/Projects/app/src", "~/app/src"],
    ["/home/op/Projects", "~/Projects"],
    ["/home/op", "~"],
    ["/opt/tools/bin", "/tools/bin"],
    ["/opt/x", "/opt/x"],
    ["/home/operator/a/b/c", "/b/c"],
  ])("%s shows as %s", (path, shown) => {
    expect(shortenWorkspacePath(path, home)).toBe(shown);
  });

  test.each([
    ["/home/op/Projects/app", "Projects/app"],
    ["/home/op", "."],
    ["~/Projects/x", "Projects/x"],
    ["~", "."],
    ["/tmp/x", null],
    ["Projects/rel", "Projects/rel"],
  ])("%s opens the Code panel at %s", (path, root) => {
    expect(codeRootFor(path, home)).toBe(root);
  });
});

describe("stored turns", () => {
  const stored = (position: number, change: Partial<StoredTurn> = {}): StoredTurn =>
    storedTurnRecord("c", position, "user", `t${position}`, { id: `turn_${position}`, ts: position * 10, ...change });

  test.each([
    ["{not json", {}],
    ['"text"', {}],
    ['{"attachments":"no","planPrompt":"true","planResponse":1}', {}],
    ['{"attachments":[{"kind":"file","display":"a","bytes":1,"pinned":false}],"planPrompt":true}', { attachments: [{ kind: "file", display: "a", bytes: 1, pinned: false }], planPrompt: true }],
    ['{"planResponse":true}', { planResponse: true }],
    ['{"planResponse":true,"unfinished":{"reason":"stopped"}}', { planResponse: true, unfinished: { reason: "stopped" } }],
    ['{"unfinished":{"reason":"failed","error":"exit 1"}}', { unfinished: { reason: "failed", error: "exit 1" } }],
    ['{"unfinished":{"reason":"empty","error":""}}', { unfinished: { reason: "empty" } }],
    ['{"unfinished":{"reason":"gone"}}', {}],
    ['{"unfinished":"stopped"}', {}],
    ['{"unfinished":{"reason":"failed","error":5}}', { unfinished: { reason: "failed" } }],
  ])("meta %s reads as %j", (text, meta) => {
    expect(readTurnMeta(text)).toEqual(meta);
  });

  test("turns come in position order, with reasoning only when stored and no tool cards", () => {
    const turns = chatTurnsFromStored([
      stored(1, { role: "assistant", reasoning: "why", meta_json: '{"planResponse":true}' }),
      stored(0, { meta_json: "{bad" }),
    ]);
    expect(turns).toEqual([
      { id: "turn_0", role: "user", content: "t0", tools: [], timestamp: 0 },
      { id: "turn_1", role: "assistant", content: "t1", reasoning: "why", tools: [], timestamp: 10, planResponse: true },
    ]);
  });
});

describe("the row's title and preview", () => {
  test.each([
    ["A long title that the row cuts · fork", ["A long title that the row cuts", " · fork"]],
    ["A plain title", ["A plain title", ""]],
    [" · fork", [" · fork", ""]],
  ])("%s splits into the part that may be cut and the fork's mark", (title, parts) => {
    expect(titleParts(title)).toEqual(parts);
  });

  test.each([
    ["## Plan\n\n1. **Read** the `notes.txt` file\n2. Count _lines_", "Plan Read the notes.txt file Count lines"],
    ["| a | b |\n|---|:---:|\n| 1 | 2 |", "a b 1 2"],
    ["```python\nprint(1)\n```\nDone.", "print(1) Done."],
    ["See [the docs](https://example.invalid/x) and ![logo](a.png)", "See the docs and logo"],
    ["> quoted\n- item one\n* item two", "quoted item one item two"],
    ["x >= 2 and y -- 1, a_b_c stays", "x >= 2 and y -- 1, a_b_c stays"],
  ])("%j reads as plain words", (markdown, plain) => {
    expect(plainPreview(markdown)).toBe(plain);
  });
});
