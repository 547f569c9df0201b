import { beforeEach, expect, test } from "vitest";
import { create } from "zustand";
import { chatInitial, type ChatState } from "../../stores/chat";
import { createChatRunStore } from "../../stores/chatRun";
import { createConversationsStore } from "../../stores/conversations";
import { FakeStore } from "../../../tests/support/fakeStore";
import { MemoryStorage } from "../../../tests/support/memoryStorage";
import { FakeIpc, settle } from "../../../tests/support/fakeIpc";
import { storedTurnRecord } from "../../../tests/support/records.mjs";
import type { ChatStores } from "../session";
import { startConversationLoader } from "./conversationLoader";

let ipc: FakeIpc;
let db: FakeStore;
let stores: ChatStores;

beforeEach(() => {
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  stores = {
    chat: create<ChatState>()(() => ({ ...chatInitial, setEngineConnected() {} })),
    run: createChatRunStore(),
    conversations: createConversationsStore(() => new MemoryStorage()),
  };
});

const contents = () => stores.chat.getState().turns.map((t) => t.content);

test("hydration loads the active conversation once; a change of the active id loads the new one", async () => {
  const a = db.addConversation({ title: "a" });
  const b = db.addConversation({ title: "b" });
  db.turns.push(storedTurnRecord(a.id, 0, "user", "in a", { id: "turn_a", ts: 1 }));
  db.turns.push(storedTurnRecord(b.id, 0, "user", "in b", { id: "turn_b", ts: 2 }));
  db.lastActive = a.id;
  const loader = startConversationLoader(stores);
  await stores.conversations.getState().hydrate();
  await settle();
  expect(contents()).toEqual(["in a"]);
  await loader.open(b.id);
  expect(contents()).toEqual(["in b"]);
  await loader.open(b.id);
  expect(ipc.callsTo("db_get_turns")).toEqual([{ conversationId: a.id }, { conversationId: b.id }]);
  loader.stop();
});

test("an answer for a conversation that is no longer active is dropped", async () => {
  const a = db.addConversation({ title: "a" });
  const b = db.addConversation({ title: "b" });
  db.lastActive = a.id;
  const answers: Record<string, (value: unknown) => void> = {};
  ipc.on("db_get_turns", (args) => new Promise((done) => (answers[String(args.conversationId)] = done)));
  const loader = startConversationLoader(stores);
  await stores.conversations.getState().hydrate();
  void loader.open(b.id);
  await settle();
  const stale = [storedTurnRecord(a.id, 0, "user", "stale a", { id: "turn_a", ts: 1 })];
  answers[b.id]([storedTurnRecord(b.id, 0, "user", "fresh b", { id: "turn_b", ts: 2 })]);
  await settle();
  answers[a.id](stale);
  await settle();
  expect(contents()).toEqual(["fresh b"]);
  expect(stores.run.getState().shownId).toBe(b.id);
  loader.stop();
});

test("with no conversation left the chat empties", async () => {
  const a = db.addConversation({ title: "a" });
  db.turns.push(storedTurnRecord(a.id, 0, "user", "in a", { id: "turn_a", ts: 1 }));
  db.lastActive = a.id;
  const loader = startConversationLoader(stores);
  await stores.conversations.getState().hydrate();
  await settle();
  await stores.conversations.getState().remove(a.id);
  expect(contents()).toEqual([]);
  expect(stores.run.getState().shownId).toBeNull();
  loader.stop();
});
