import { describe, expect, test } from "vitest";
import { createChatContextStore, lastSegment, makeAttachmentId, truncateAttachment, type FileAttachment } from "./chatContext";
import { MemoryStorage } from "../../tests/support/memoryStorage";

const file = (path: string, id = `file_${path}`): FileAttachment => ({
  kind: "file", id, path, display: lastSegment(path), content: "x", bytes: 1, pinned: false,
});

describe("truncation", () => {
  test.each([
    ["short text", "abc", "abc"],
    ["exactly the cap", "a".repeat(65_536), "a".repeat(65_536)],
    ["70,000 units", "a".repeat(70_000), `${"a".repeat(65_536)}\n\n… <truncated: 4464 more bytes>`],
    ["a surrogate pair across the cut", `${"a".repeat(65_535)}😀tail`, `${"a".repeat(65_535)}\n\n… <truncated: 6 more bytes>`],
  ])("%s", (_label, text, expected) => {
    expect(truncateAttachment(text)).toBe(expected);
  });
});

test("attachment ids: prefix, up to 8 random base-36 digits, the time in base 36", () => {
  expect(makeAttachmentId("file", 1_700_000_000_000, 0.123456789)).toBe(`file_4fzzzxjy_${(1_700_000_000_000).toString(36)}`);
  expect(makeAttachmentId("term")).toMatch(/^term_[0-9a-z]{1,8}_[0-9a-z]+$/);
});

describe("the context store", () => {
  test("pending keeps one per id; pinned one per path; only pinned and recent files are kept", () => {
    const storage = new MemoryStorage();
    const store = createChatContextStore(() => storage);
    store.getState().add(file("Projects/a.md"));
    store.getState().add(file("Projects/a.md"));
    store.getState().pinFile(file("Projects/p.md"));
    store.getState().pinFile(file("Projects/p.md", "other"));
    store.getState().noteRecentFile("Projects/a.md", 5);
    expect(store.getState().pending).toHaveLength(1);
    expect(store.getState().pinned.map((p) => [p.path, p.pinned])).toEqual([["Projects/p.md", true]]);
    const stored = storage.json("vantel.chatcontext") as { state: Record<string, unknown> };
    expect(Object.keys(stored.state).sort()).toEqual(["pinned", "recentFiles"]);
    const reloaded = createChatContextStore(() => storage);
    expect(reloaded.getState().pinned.map((p) => p.path)).toEqual(["Projects/p.md"]);
    expect(reloaded.getState().pending).toEqual([]);
    reloaded.getState().unpinFile("Projects/p.md");
    expect(reloaded.getState().pinned).toEqual([]);
  });

  test("recent files: newest first, one per path, at most 20", () => {
    const store = createChatContextStore(() => new MemoryStorage());
    for (let i = 1; i <= 21; i += 1) store.getState().noteRecentFile(`f${i}`, i);
    expect(store.getState().recentFiles).toHaveLength(20);
    expect(store.getState().recentFiles.at(-1)?.path).toBe("f2");
    store.getState().noteRecentFile("f10", 99);
    expect(store.getState().recentFiles.slice(0, 2)).toEqual([{ path: "f10", ts: 99 }, { path: "f21", ts: 21 }]);
    expect(store.getState().recentFiles.filter((r) => r.path === "f10")).toHaveLength(1);
  });

  test("stored entries of the wrong shape are dropped", () => {
    const storage = new MemoryStorage();
    storage.setItem("vantel.chatcontext", JSON.stringify({ state: { pinned: [{ kind: "file" }, file("ok")], recentFiles: [{ path: 3 }, { path: "r", ts: 1 }] }, version: 0 }));
    const store = createChatContextStore(() => storage);
    expect(store.getState().pinned.map((p) => p.path)).toEqual(["ok"]);
    expect(store.getState().recentFiles).toEqual([{ path: "r", ts: 1 }]);
  });
});
