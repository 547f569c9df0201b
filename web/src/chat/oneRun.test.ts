// One run at a time across conversations, and answers that did not finish:
// sends, switches, stops and deletes through the page's own stores, with the
// store and the engine link answered by fakes, and read back as after a restart.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { conversationMarkdown, unfinishedLabel } from "../stores/conversations";
import { createDraftsStore } from "../stores/drafts";
import { FakeIpc, settle } from "../../tests/support/fakeIpc";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { pageStoresOn, showConversation } from "../../tests/support/chatStores";
import { subscribeDrafts } from "./draftSync";
import { PREVIOUS_RUN_WAIT_MS, RUN_IN_PROGRESS, sendBlockedBy, sendChat, retryLastPrompt, type SendStores } from "./sendPipeline";
import { discardRunOf, endStream, pushEvents, storeUnsavedTurns } from "./session";
import { stopChat } from "./stopChat";

let ipc: FakeIpc;
let db: FakeStore;
let storage: MemoryStorage;
let stores: SendStores;
let a: string;
let b: string;

const show = (id: string, on: SendStores = stores): Promise<void> => showConversation(on, id);

const stored = (id: string) => db.turns.filter((turn) => turn.conversation_id === id).map((turn) => [turn.role, turn.content]);

async function answer(text: string): Promise<void> {
  await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: text }, { type: "session.end" }]);
  await endStream(stores);
  await settle();
}

beforeEach(async () => {
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  ipc.on("ostrel_chat", () => null).on("start_dry_run", () => null).on("ostrel_abort", () => true);
  storage = new MemoryStorage();
  stores = pageStoresOn(storage);
  a = db.addConversation({ title: "Alpha" }).id;
  b = db.addConversation({ title: "Beta" }).id;
  db.lastActive = a;
  await stores.conversations.getState().hydrate();
  await show(a);
});

describe("a run belongs to its conversation", () => {
  test.each([
    ["Alpha first", () => a, () => b],
    ["Beta first", () => b, () => a],
  ])("fast runs, %s: each answer is stored in the conversation it was asked in", async (_name, first, second) => {
    await show(first());
    expect(await sendChat("one?", stores)).toBe(true);
    await answer("one!");
    await show(second());
    expect(await sendChat("two?", stores)).toBe(true);
    await answer("two!");
    expect(stored(first())).toEqual([["user", "one?"], ["assistant", "one!"]]);
    expect(stored(second())).toEqual([["user", "two?"], ["assistant", "two!"]]);
  });

  test.each([
    ["Alpha first", () => a, () => b, "Alpha"],
    ["Beta first", () => b, () => a, "Beta"],
  ])("a slow run, %s: a send elsewhere does not start until it ends, and no answer lands in the wrong place", async (_name, first, second, title) => {
    await show(first());
    await sendChat("slow?", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "part " }]);
    // The operator switches mid-run and asks there.
    await show(second());
    expect(sendBlockedBy(stores)).toBe(title);
    expect(await sendChat("meanwhile?", stores)).toBe(false);
    expect(await retryLastPrompt(stores)).toBeUndefined();
    expect(ipc.callsTo("ostrel_chat")).toHaveLength(1);
    expect(stores.chat.getState().turns).toEqual([]);
    // The first run goes on off screen and ends in its own conversation.
    await pushEvents(stores, [{ type: "answer.delta", text_chunk: "done" }, { type: "session.end" }]);
    await endStream(stores);
    await settle();
    expect(stores.chat.getState().turns).toEqual([]);
    expect(sendBlockedBy(stores)).toBeNull();
    expect(await sendChat("meanwhile?", stores)).toBe(true);
    await answer("now");
    expect(stored(first())).toEqual([["user", "slow?"], ["assistant", "part done"]]);
    expect(stored(second())).toEqual([["user", "meanwhile?"], ["assistant", "now"]]);
  });

  test("deleting the conversation of a streaming run stops the run and stores nothing more of it", async () => {
    await sendChat("doomed?", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "half" }, { type: "answer.boundary" }]);
    await settle();
    expect(discardRunOf(stores, b)).toBe(false);
    expect(discardRunOf(stores, a)).toBe(true);
    await stopChat(stores);
    await stores.conversations.getState().remove(a);
    await show(b);
    expect(ipc.callsTo("ostrel_abort")).toHaveLength(1);
    const before = db.turns.length;
    // What the engine still says before it ends reaches neither the store nor the screen.
    await pushEvents(stores, [{ type: "answer.delta", text_chunk: "more" }, { type: "answer.boundary" }]);
    await endStream(stores);
    await settle();
    expect(db.turns).toHaveLength(before);
    expect(stores.chat.getState().turns).toEqual([]);
    expect(stores.chat.getState().errors).toEqual([]);
    expect(sendBlockedBy(stores)).toBeNull();
  });

  describe("the engine link still holding the run before", () => {
    beforeEach(() => {
      vi.useFakeTimers();
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    test("the send waits until it lets go, then runs as usual", async () => {
      let refusals = 3;
      ipc.on("ostrel_chat", () => {
        if (refusals-- > 0) throw RUN_IN_PROGRESS;
        return null;
      });
      const sent = sendChat("now?", stores);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(await sent).toBe(true);
      expect(ipc.callsTo("ostrel_chat")).toHaveLength(4);
      expect(ipc.callsTo("start_dry_run")).toEqual([]);
      expect(sendBlockedBy(stores)).toBe("Alpha");
      vi.useRealTimers();
      await answer("then!");
      expect(stored(a)).toEqual([["user", "now?"], ["assistant", "then!"]]);
    });

    test("past the wait: no dry run, and the question is marked", async () => {
      ipc.on("ostrel_chat", () => {
        throw RUN_IN_PROGRESS;
      });
      const sent = sendChat("now?", stores);
      await vi.advanceTimersByTimeAsync(PREVIOUS_RUN_WAIT_MS + 1_000);
      expect(await sent).toBe(true);
      vi.useRealTimers();
      await settle();
      expect(ipc.callsTo("start_dry_run")).toEqual([]);
      expect(db.turns.map((turn) => [turn.content, turn.meta_json])).toEqual([
        ["now?", null],
        ["", JSON.stringify({ unfinished: { reason: "empty", error: RUN_IN_PROGRESS } })],
      ]);
      expect(sendBlockedBy(stores)).toBeNull();
    });
  });
});

describe("an answer that did not finish says so, also after a restart", () => {
  const runs: [string, () => Promise<void>, string, string][] = [
    [
      "the engine exits 1 after part of an answer",
      async () => {
        await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "Half an" }]);
        await endStream(stores);
        await pushEvents(stores, [{ type: "error.surface", code: "provider", veil_message: "quota exceeded", recoverable: false }]);
        await endStream(stores);
      },
      "Half an",
      "Engine failed: quota exceeded",
    ],
    [
      "the operator stops it",
      async () => {
        await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "Going on" }]);
        await stopChat(stores);
        await endStream(stores);
      },
      "Going on",
      "Stopped",
    ],
    [
      "it ends with no output",
      async () => {
        await pushEvents(stores, [{ type: "session.start" }, { type: "session.end" }]);
        await endStream(stores);
      },
      "",
      "No answer",
    ],
    [
      "the engine reports an error in its output",
      async () => {
        await pushEvents(stores, [
          { type: "session.start" },
          { type: "answer.delta", text_chunk: "Some" },
          { type: "error.surface", code: "runtime", veil_message: "model crashed", recoverable: false },
        ]);
        await endStream(stores);
      },
      "Some",
      "Engine failed: model crashed",
    ],
  ];

  test.each(runs)("%s", async (_name, run, content, label) => {
    await sendChat("question", stores);
    await run();
    await settle();
    const shown = stores.chat.getState().turns.at(-1)!;
    expect(shown.content).toBe(content);
    // Reloaded: a new page's stores read the same store.
    const again = pageStoresOn(new MemoryStorage());
    await again.conversations.getState().hydrate();
    await show(a, again);
    const turns = again.chat.getState().turns;
    expect(turns.map((turn) => [turn.role, turn.content])).toEqual([["user", "question"], ["assistant", content]]);
    expect(turns[1].unfinished).toBeDefined();
    expect(shown.unfinished).toEqual(turns[1].unfinished);
    const conversation = again.conversations.getState().list.find((entry) => entry.id === a)!;
    const markdown = conversationMarkdown(conversation, db.turns.filter((turn) => turn.conversation_id === a));
    expect(markdown).toContain(`> *${label}*`);
    expect(unfinishedLabel(turns[1].unfinished!)).toBe(label);
  });

  test("a finished answer is unchanged, on screen and in the store", async () => {
    await sendChat("question", stores);
    await answer("All of it");
    expect(stores.chat.getState().turns.at(-1)!.unfinished).toBeUndefined();
    expect(db.turns.map((turn) => turn.meta_json)).toEqual([null, null]);
  });

  test("an error after a finished answer's end leaves it as it was", async () => {
    await sendChat("question", stores);
    await answer("All of it");
    await pushEvents(stores, [{ type: "error.surface", code: "config", veil_message: "exit 3", recoverable: false }]);
    await endStream(stores);
    await settle();
    expect(db.turns.map((turn) => turn.meta_json)).toEqual([null, null]);
  });

  test("a mark for an answer whose store write failed goes with it when it is stored", async () => {
    const append = ipc.handlers.get("db_append_turn")!;
    ipc.on("db_append_turn", (args) => {
      if (args.role === "assistant") throw "db: disk I/O error";
      return append(args);
    });
    await sendChat("question", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "Half" }]);
    await endStream(stores);
    await pushEvents(stores, [{ type: "error.surface", code: "provider", veil_message: "exit 1", recoverable: false }]);
    await settle();
    const waiting = stores.conversations.getState().unsaved[a];
    const mark = JSON.stringify({ unfinished: { reason: "failed", error: "exit 1" } });
    expect(waiting.map((turn) => [turn.content, turn.metaJson])).toEqual([["Half", mark]]);
    // The store's retry writes it with its mark.
    ipc.on("db_append_turn", append);
    expect(await storeUnsavedTurns(stores, a)).toBe(true);
    expect(db.turns.map((turn) => [turn.content, turn.meta_json])).toEqual([
      ["question", null],
      ["Half", mark],
    ]);
  });
});

describe("what the operator typed survives", () => {
  test("drafts, text and attachments, follow their conversation across switches and a reload", async () => {
    const drafts = createDraftsStore(() => storage);
    const stop = subscribeDrafts({ conversations: stores.conversations, context: stores.context, drafts });
    drafts.getState().setText(a, "half a thought");
    stores.context.getState().add({ kind: "snippet", id: "snip_1", display: "snippet", content: "x = 1" });
    await show(b);
    expect(stores.context.getState().pending).toEqual([]);
    expect(drafts.getState().drafts[b]).toBeUndefined();
    drafts.getState().setText(b, "other");
    await show(a);
    expect(stores.context.getState().pending.map((item) => item.id)).toEqual(["snip_1"]);
    stop();

    const reloaded = createDraftsStore(() => storage);
    expect(reloaded.getState().drafts[a]).toEqual({
      text: "half a thought",
      attachments: [{ kind: "snippet", id: "snip_1", display: "snippet", content: "x = 1" }],
    });
    expect(reloaded.getState().drafts[b].text).toBe("other");
  });

  test("damaged drafts are dropped entry by entry", () => {
    storage.setItem(
      "vantel.drafts",
      JSON.stringify({ state: { drafts: { a: { text: "kept", attachments: [{ kind: "file" }] }, b: { text: 5 } } }, version: 0 }),
    );
    expect(createDraftsStore(() => storage).getState().drafts).toEqual({ a: { text: "kept", attachments: [] } });
  });
});
