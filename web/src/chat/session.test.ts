import { beforeEach, describe, expect, test } from "vitest";
import { create } from "zustand";
import { chatInitial, type ChatState } from "../stores/chat";
import { createChatContextStore } from "../stores/chatContext";
import { createChatRunStore } from "../stores/chatRun";
import { createConversationsStore } from "../stores/conversations";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { createPolicyStore } from "../stores/policy";
import { createPreferencesStore } from "../stores/preferences";
import { createChatFeed, type FrameClock } from "./engineFeed";
import { FakeIpc, settle } from "../../tests/support/fakeIpc";
import { chatTurnsFromStored } from "./list/listModel";
import { completionBody, watchCompletion, type Notifier, type Permission } from "./notification";
import { sendChat, type SendStores } from "./sendPipeline";
import { endStream, loadTurns, pushEvents, setVariant, STORE_ERROR_CODE, storeUnsavedTurns } from "./session";

let ipc: FakeIpc;
let db: FakeStore;
let stores: SendStores;

async function setUp() {
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  ipc.on("ostrel_chat", () => null);
  const storage = new MemoryStorage();
  stores = {
    chat: create<ChatState>()(() => ({ ...chatInitial, setEngineConnected() {} })),
    run: createChatRunStore(),
    conversations: createConversationsStore(() => storage),
    context: createChatContextStore(() => storage),
    policy: createPolicyStore(() => storage),
    preferences: createPreferencesStore(() => storage),
  };
  await stores.conversations.getState().hydrate();
  loadTurns(stores, stores.conversations.getState().activeId, []);
}

beforeEach(setUp);

const stream = (...chunks: string[]) => [
  { type: "session.start", variant: "v1" },
  ...chunks.map((text_chunk) => (text_chunk === "|" ? { type: "answer.boundary" } : { type: "answer.delta", text_chunk })),
];

describe("storing answers", () => {
  test("the final answer is stored trimmed, its stored id replaces its own provisional id, and the conversation is titled", async () => {
    const first = "  Fix the flaky\n\nbuild test on the CI machine, which fails every other run  ";
    await sendChat(first, stores);
    await pushEvents(stores, [...stream("  The answer.  "), { type: "thinking.delta", text_chunk: "why" }, { type: "session.end" }]);
    await endStream(stores);
    await settle();
    expect(db.turns.map((t) => [t.role, t.content, t.reasoning])).toEqual([
      ["user", first, null],
      ["assistant", "The answer.", "why"],
    ]);
    expect(stores.chat.getState().turns.map((t) => [t.id, t.content])).toEqual([
      [db.turns[0].id, first],
      [db.turns[1].id, "  The answer.  "],
    ]);
    const title = "Fix the flaky build test on the CI machine, wh";
    expect(title).toHaveLength(46);
    expect(stores.conversations.getState().list[0].title).toBe(title);
  });

  test("a conversation whose title was changed keeps it", async () => {
    await stores.conversations.getState().rename(stores.conversations.getState().activeId!, "Mine");
    await sendChat("hello", stores);
    await pushEvents(stores, stream("hi"));
    await endStream(stores);
    await settle();
    expect(ipc.callsTo("db_rename_conversation")).toHaveLength(1);
  });

  test("segments closed by a boundary are stored as they close, so a reload shows what was seen", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, stream("first", "|", " ", "|", "second"));
    await settle();
    // The open segment is stored too, marked as still streaming.
    expect(db.turns.map((t) => [t.content, t.meta_json])).toEqual([
      ["q", null],
      ["first", null],
      ["second", JSON.stringify({ inProgress: true })],
    ]);
    await endStream(stores);
    await settle();
    const shown = stores.chat.getState().turns.map((t) => [t.id, t.content]);
    const reloaded = chatTurnsFromStored(await stores.conversations.getState().activate(stores.conversations.getState().activeId!));
    expect(reloaded.map((t) => [t.id, t.content])).toEqual(shown);
  });

  // A store that fails while `failing` is set, with the store's own text.
  function failWhile(failing: () => boolean) {
    const store = ipc.handlers.get("db_append_turn")!;
    ipc.on("db_append_turn", (args) => {
      if (failing()) throw "db: database or disk is full";
      return store(args);
    });
  }

  test("a failed store shows one pill with the store's text and marks the turns, and Retry stores them in order, once each", async () => {
    let failing = true;
    failWhile(() => failing);
    await sendChat("q", stores);
    await pushEvents(stores, stream("answer"));
    await endStream(stores);
    await settle();
    const conversationId = stores.conversations.getState().activeId!;
    expect(stores.chat.getState().errors.map((e) => [e.code, e.veil_message, e.conversationId])).toEqual([
      [STORE_ERROR_CODE, "Not saved: db: database or disk is full", conversationId],
    ]);
    expect(stores.chat.getState().turns.map((t) => [t.content, t.unsaved])).toEqual([
      ["q", true],
      ["answer", true],
    ]);
    expect(db.turns).toEqual([]);
    // The pill outlives the next run's start: its turns still wait.
    await pushEvents(stores, [{ type: "session.start", variant: "v1" }]);
    expect(stores.chat.getState().errors.map((e) => e.code)).toEqual([STORE_ERROR_CODE]);
    await endStream(stores);
    await settle();
    // A retry while the store still fails keeps one pill and both turns waiting.
    expect(await storeUnsavedTurns(stores, conversationId)).toBe(false);
    expect(stores.chat.getState().errors).toHaveLength(1);

    failing = false;
    expect(await storeUnsavedTurns(stores, conversationId)).toBe(true);
    expect(db.turns.map((t) => [t.role, t.content, t.position])).toEqual([
      ["user", "q", 0],
      ["assistant", "answer", 1],
    ]);
    expect(stores.chat.getState().turns.map((t) => [t.id, t.unsaved])).toEqual([
      [db.turns[0].id, undefined],
      [db.turns[1].id, undefined],
    ]);
    expect(stores.chat.getState().errors).toEqual([]);
    // The conversation is titled from its first message once its answer is stored.
    expect(stores.conversations.getState().list[0].title).toBe("q");
    expect(await storeUnsavedTurns(stores, conversationId)).toBe(true);
    expect(db.turns).toHaveLength(2);
  });

  test("a later write that goes through stores the waiting turns first, in their order", async () => {
    let failing = true;
    failWhile(() => failing);
    await sendChat("first", stores);
    await settle();
    expect(stores.chat.getState().turns.map((t) => t.unsaved)).toEqual([true]);
    failing = false;
    await pushEvents(stores, stream("answer"));
    await endStream(stores);
    await settle();
    expect(db.turns.map((t) => [t.role, t.content])).toEqual([
      ["user", "first"],
      ["assistant", "answer"],
    ]);
    expect(stores.chat.getState().errors).toEqual([]);
    expect(stores.chat.getState().turns.map((t) => [t.id, t.unsaved])).toEqual(db.turns.map((t) => [t.id, undefined]));
  });

  test("turns still waiting to be stored show after the stored ones when the conversation is loaded again", async () => {
    await sendChat("kept", stores);
    await pushEvents(stores, stream("stored"));
    await endStream(stores);
    await settle();
    failWhile(() => true);
    await sendChat("waiting", stores);
    await settle();
    const id = stores.conversations.getState().activeId!;
    loadTurns(stores, id, chatTurnsFromStored(await stores.conversations.getState().activate(id)));
    expect(stores.chat.getState().turns.map((t) => [t.content, t.unsaved])).toEqual([
      ["kept", undefined],
      ["stored", undefined],
      ["waiting", true],
    ]);
  });

  test("a run's answer is stored in, and titles, the conversation it was sent from after the operator switched away", async () => {
    const from = stores.conversations.getState().activeId!;
    await sendChat("Question in A", stores);
    await pushEvents(stores, stream("Answer "));
    const other = await stores.conversations.getState().create("Other");
    loadTurns(stores, other.id, []);
    await pushEvents(stores, [{ type: "answer.delta", text_chunk: "for A" }]);
    await endStream(stores);
    await settle();
    expect(db.turns.map((t) => [t.conversation_id, t.content])).toEqual([
      [from, "Question in A"],
      [from, "Answer for A"],
    ]);
    expect(stores.chat.getState().turns).toEqual([]);
    const titles = Object.fromEntries(stores.conversations.getState().list.map((c) => [c.id, c.title]));
    expect(titles).toEqual({ [from]: "Question in A", [other.id]: "Other" });
  });
});

test("setVariant shows a toast only when a variant was set", () => {
  setVariant(stores, "a", 5);
  expect(stores.chat.getState().swapToast).toBeNull();
  setVariant(stores, "b", 6);
  expect(stores.chat.getState().swapToast).toEqual({ from: "a", to: "b", reason: "operator switch", ts: 6 });
});

describe("the event feed", () => {
  test("a run that starts and ends within one batch still shows each status change", async () => {
    const seen: string[] = [];
    stores.chat.subscribe((state, before) => state.status !== before.status && seen.push(state.status));
    await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "a" }, { type: "session.end" }, { type: "session.start" }]);
    expect(seen).toEqual(["running", "ended", "running"]);
  });

  class ManualClock implements FrameClock {
    pending: (() => void)[] = [];
    request(flush: () => void) {
      this.pending.push(flush);
      return () => {
        this.pending = this.pending.filter((f) => f !== flush);
      };
    }
    frame() {
      const due = this.pending;
      this.pending = [];
      due.forEach((f) => f());
    }
  }

  test("events of one frame make one update; an end of stream folds the queue first", async () => {
    const clock = new ManualClock();
    const feed = createChatFeed(stores, clock);
    let updates = 0;
    stores.chat.subscribe(() => (updates += 1));
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }]);
    updates = 0;
    for (let i = 0; i < 1000; i += 1) feed.event({ type: "answer.delta", text_chunk: `${i},` });
    expect(stores.chat.getState().liveAnswer).toBe("");
    clock.frame();
    expect(updates).toBe(1);
    expect(stores.chat.getState().liveAnswer).toBe(Array.from({ length: 1000 }, (_, i) => `${i},`).join(""));
    feed.event({ type: "answer.delta", text_chunk: "end" });
    await feed.end();
    expect(stores.chat.getState().turns.at(-1)?.content.endsWith("999,end")).toBe(true);
    expect(clock.pending).toEqual([]);
  });
});

describe("completion notification", () => {
  function notifier(permission: Permission, hidden: boolean) {
    const shown: [string, string, string][] = [];
    const asked: number[] = [];
    const port: Notifier = {
      permission: () => permission,
      request: async () => {
        asked.push(1);
        return "granted";
      },
      hidden: () => hidden,
      show: (title, body, icon) => shown.push([title, body, icon]),
    };
    return { port, shown, asked };
  }

  test("a run ending while hidden shows its answer, not the operator's message", async () => {
    const { port, shown } = notifier("granted", true);
    watchCompletion(stores, port);
    await sendChat("my own question", stores);
    await pushEvents(stores, [...stream("The answer\n\nis   here"), { type: "session.end" }]);
    expect(shown).toEqual([["DraxeLM ready", "The answer is here", "/brand/vantel-app-icon.png"]]);
  });

  test.each([
    ["visible", "granted", false, 0, 0],
    ["permission not yet asked", "default", true, 0, 1],
    ["denied", "denied", true, 0, 0],
  ] as const)("%s: no notification", async (_label, permission, hidden, count, asks) => {
    const { port, shown, asked } = notifier(permission, hidden);
    watchCompletion(stores, port);
    await sendChat("q", stores);
    await pushEvents(stores, [...stream("a"), { type: "session.end" }]);
    expect(shown).toHaveLength(count);
    expect(asked).toHaveLength(asks);
  });

  test("the body falls back to the last closed segment, then to a fixed text, cut to 140", () => {
    expect(completionBody(null, [])).toBe("Response ready.");
    expect(completionBody(null, [{ id: "x", role: "assistant", content: "y".repeat(200), tools: [], timestamp: 0 }])).toBe("y".repeat(140));
  });
});
