import { beforeEach, describe, expect, test } from "vitest";
import { FakeIpc } from "../../tests/support/fakeIpc";
import { clockTime, conversationMarkdown, createConversationsStore, type Conversation } from "./conversations";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { conversationRecord, storedTurnRecord } from "../../tests/support/records.mjs";

let ipc: FakeIpc;
let db: FakeStore;
let storage: MemoryStorage;

beforeEach(() => {
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  storage = new MemoryStorage();
});

const envelope = (activeId: string | null) => JSON.stringify({ state: { activeId }, version: 0 });
const ids = (list: Conversation[]) => list.map((c) => c.title);

describe("hydrate", () => {
  test.each([
    ["the stored active id when listed", "b", "b"],
    ["the store's last active one when the stored id is gone", "gone", "a"],
    ["the store's last active one when none is stored", null, "a"],
  ])("takes %s", async (_label, stored, expected) => {
    const a = db.addConversation({ title: "a" });
    const b = db.addConversation({ title: "b" });
    db.lastActive = a.id;
    storage.setItem("vantel.conversations", envelope(stored === "b" ? b.id : stored));
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    const { activeId, ready, list } = store.getState();
    expect(ready).toBe(true);
    expect(list.find((c) => c.id === activeId)?.title).toBe(expected);
  });

  test("with nothing to activate, creates a New conversation first in the list", async () => {
    db.addConversation({ title: "archived", archived: true });
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    expect(ids(store.getState().list)).toEqual(["New conversation"]);
    expect(ipc.callsTo("db_create_conversation")).toEqual([{ title: "New conversation" }]);
    expect(JSON.parse(storage.getItem("vantel.conversations")!)).toEqual({ state: { activeId: store.getState().activeId }, version: 0 });
  });

  test("a failure leaves ready false", async () => {
    ipc.on("db_list_conversations", () => {
      throw "db: disk I/O error";
    });
    const store = createConversationsStore(() => storage);
    await expect(store.getState().hydrate()).rejects.toBe("db: disk I/O error");
    expect(store.getState().ready).toBe(false);
  });
});

describe("actions keep the list in step", () => {
  test("appending to a conversation far down moves it to the top of the unpinned part", async () => {
    const old = db.addConversation({ title: "old" });
    db.addConversation({ title: "pinned", pinned: true });
    db.addConversation({ title: "recent" });
    db.lastActive = old.id;
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    expect(ids(store.getState().list)).toEqual(["pinned", "recent", "old"]);
    const turn = await store.getState().appendTurn("user", "hello", null, null);
    expect(turn?.content).toBe("hello");
    expect(ids(store.getState().list)).toEqual(["pinned", "old", "recent"]);
    expect(store.getState().list[1]).toMatchObject({ turn_count: 1, preview: "hello", updated_at: turn!.ts });
  });

  test("appendTurn without an active conversation invokes nothing", async () => {
    const store = createConversationsStore(() => storage);
    expect(await store.getState().appendTurn("user", "x")).toBeNull();
    expect(ipc.callsTo("db_append_turn")).toEqual([]);
  });

  test("removing the active conversation activates the first remaining; the last leaves none", async () => {
    const a = db.addConversation({ title: "a" });
    db.addConversation({ title: "b" });
    db.lastActive = a.id;
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    await store.getState().remove(a.id);
    expect(store.getState().list.find((c) => c.id === store.getState().activeId)?.title).toBe("b");
    await store.getState().remove(store.getState().activeId!);
    expect(store.getState()).toMatchObject({ list: [], activeId: null });
  });

  test("pinning and renaming change the entry in place; a failed command changes nothing", async () => {
    const a = db.addConversation({ title: "a" });
    db.addConversation({ title: "b" });
    db.lastActive = a.id;
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    await store.getState().setPinned(a.id, true);
    await store.getState().rename(a.id, "renamed");
    expect(store.getState().list.map((c) => [c.title, c.pinned])).toEqual([["b", false], ["renamed", true]]);
    ipc.on("db_rename_conversation", () => {
      throw "db: locked";
    });
    const before = store.getState().list;
    await expect(store.getState().rename(a.id, "x")).rejects.toBe("db: locked");
    expect(store.getState().list).toBe(before);
  });

  test("fork puts the new conversation first and makes it active", async () => {
    const a = db.addConversation({ title: "a" });
    db.lastActive = a.id;
    const store = createConversationsStore(() => storage);
    await store.getState().hydrate();
    const turn = await store.getState().appendTurn("assistant", "answer");
    const fork = await store.getState().fork(turn!.id, "a · fork");
    expect(store.getState().activeId).toBe(fork.id);
    expect(ids(store.getState().list)).toEqual(["a · fork", "a"]);
  });
});

describe("markdown export", () => {
  const base: Conversation = conversationRecord("c", {
    title: "Build fix", created_at: 1_700_000_000_000, updated_at: 1_700_000_600_000, turn_count: 2,
  });
  const t1 = new Date(2026, 0, 2, 9, 5).getTime();
  const t2 = new Date(2026, 0, 2, 14, 30).getTime();
  const turn = (position: number, role: string, content: string, reasoning: string | null, ts: number) =>
    storedTurnRecord("c", position, role, content, { id: `turn_${position}`, reasoning, ts });

  test("header, then each turn in position order with its reasoning folded", () => {
    const text = conversationMarkdown(base, [turn(1, "assistant", "Done.", "checked logs", t2), turn(0, "user", "Fix it", null, t1)]);
    const lines = text.split("\n");
    expect(lines.slice(0, 2)).toEqual(["# Build fix", ""]);
    expect(lines[2]).toMatch(/^\*Created .+\* {2}$/);
    expect(lines[3]).toMatch(/^\*Updated .+\* {2}$/);
    expect(lines.slice(4).join("\n")).toBe(
      [
        "*2 turns*", "", "---", "",
        "### **You** · 09:05", "", "Fix it",
        "", "---", "",
        "### **DraxeLM** · 14:30", "", "Done.", "", "<details><summary>reasoning</summary>", "", "checked logs", "", "</details>",
      ].join("\n"),
    );
  });

  test("one turn reads in the singular and has no details without reasoning", () => {
    const text = conversationMarkdown({ ...base, turn_count: 1 }, [turn(0, "user", "Hi", null, t1)]);
    expect(text).toContain("*1 turn*\n");
    expect(text).not.toContain("<details>");
    expect(text.endsWith("### **You** · 09:05\n\nHi")).toBe(true);
  });

  test("a conversation that is not listed fails with Conversation not found", async () => {
    const store = createConversationsStore(() => storage);
    await expect(store.getState().formatAsMarkdown("conv_missing")).rejects.toBe("Conversation not found");
    expect(clockTime(t1)).toBe("09:05");
  });
});
