// How every ending of a run is kept and said, through the page's own stores
// with the store and the engine link answered by fakes: an answer stored while
// it streams (and read as interrupted by the next page when the program or the
// page went mid-run), a Retry's earlier attempts shown once after a restart,
// and a stop by any control said as "Stopped".
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { type ChatState } from "../stores/chat";
import { conversationMarkdown } from "../stores/conversations";
import { useToastStore } from "../ui/toastStore";
import { FakeIpc } from "../../tests/support/fakeIpc";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { pageStoresOn, showConversation } from "../../tests/support/chatStores";
import { retryLastPrompt, sendChat, type SendStores } from "./sendPipeline";
import { endStream, PROGRESS_WRITE_MS, pushEvents } from "./session";
import { stopChat } from "./stopChat";

let ipc: FakeIpc;
let db: FakeStore;
let stores: SendStores;
let a: string;
let b: string;

const show = (id: string, on: SendStores = stores): Promise<void> => showConversation(on, id);

/** A new page on the same store, as after a restart or a reload: what it shows of the conversation, and its export. */
async function afterRestart(id: string) {
  const again = pageStoresOn(new MemoryStorage());
  await again.conversations.getState().hydrate();
  await show(id, again);
  const conversation = again.conversations.getState().list.find((entry) => entry.id === id)!;
  const markdown = conversationMarkdown(conversation, db.turns.filter((turn) => turn.conversation_id === id));
  return { turns: again.chat.getState().turns, markdown };
}

const shownOf = (turns: ChatState["turns"]) =>
  turns.map((turn) => [turn.role, turn.content, turn.unfinished?.reason ?? null]);

const answerRow = () => db.turns.find((turn) => turn.role === "assistant");

beforeEach(async () => {
  vi.useFakeTimers();
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  ipc.on("ostrel_chat", () => null).on("start_dry_run", () => null).on("ostrel_abort", () => true);
  stores = pageStoresOn(new MemoryStorage());
  a = db.addConversation({ title: "Alpha" }).id;
  b = db.addConversation({ title: "Beta" }).id;
  db.lastActive = a;
  await stores.conversations.getState().hydrate();
  await show(a);
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

const delta = (text: string) => ({ type: "answer.delta", text_chunk: text });

describe("an answer is stored while it streams", () => {
  test("the program killed mid-run: the next start shows the streamed text as interrupted, and exports it so", async () => {
    await sendChat("Tell me a long story", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "thinking.delta", text_chunk: "plot" }]);
    await vi.advanceTimersByTimeAsync(0);
    // Stored at the run's start, before any text: the question is answered.
    expect(answerRow()).toMatchObject({ content: "", meta_json: JSON.stringify({ inProgress: true }) });

    for (let paragraph = 1; paragraph <= 10; paragraph += 1) {
      await pushEvents(stores, [delta(`Paragraph ${paragraph}.\n\n`)]);
      await vi.advanceTimersByTimeAsync(900);
    }
    // Nine seconds in: at most one write every two seconds, none more than two seconds behind.
    expect(ipc.callsTo("db_update_turn").length).toBeLessThanOrEqual(5);
    await vi.advanceTimersByTimeAsync(PROGRESS_WRITE_MS);
    expect(answerRow()).toMatchObject({ reasoning: "plot", meta_json: JSON.stringify({ inProgress: true }) });
    expect(answerRow()!.content).toContain("Paragraph 10.");

    // The program is gone: nothing ends the run. The next start reads the store.
    const { turns, markdown } = await afterRestart(a);
    expect(shownOf(turns)).toEqual([
      ["user", "Tell me a long story", null],
      ["assistant", answerRow()!.content, "interrupted"],
    ]);
    expect(turns[1].reasoning).toBe("plot");
    expect(markdown).toContain("Paragraph 10.");
    expect(markdown).toContain("> *Interrupted*");
  });

  test("the run's end writes the answer whole over what streamed, even past a streamed write still on its way", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }, delta("Half")]);
    // The streamed write lands late; the final one must still be the last.
    const update = ipc.handlers.get("db_update_turn")!;
    let land: (() => void) | null = null;
    ipc.on("db_update_turn", (args) => {
      if (land) return update(args);
      return new Promise((resolve) => {
        land = () => resolve(update(args));
      });
    });
    await vi.advanceTimersByTimeAsync(PROGRESS_WRITE_MS);
    expect(land).not.toBeNull();
    await pushEvents(stores, [delta(" and the rest."), { type: "session.end" }]);
    const ended = endStream(stores);
    await vi.advanceTimersByTimeAsync(0);
    land!();
    await ended;
    await vi.advanceTimersByTimeAsync(PROGRESS_WRITE_MS * 2);
    expect(db.turns.map((turn) => [turn.role, turn.content, turn.meta_json])).toEqual([
      ["user", "q", null],
      ["assistant", "Half and the rest.", null],
    ]);
    // The screen's turn is the stored one.
    expect(stores.chat.getState().turns.at(-1)!.id).toBe(answerRow()!.id);
    const { turns } = await afterRestart(a);
    expect(shownOf(turns)).toEqual([
      ["user", "q", null],
      ["assistant", "Half and the rest.", null],
    ]);
  });

  test("segments: each closed one is written whole, the open one streams, and a blank last one stores nothing", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }, delta("one"), { type: "answer.boundary" }, delta("two")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(db.turns.map((turn) => [turn.content, turn.meta_json])).toEqual([
      ["q", null],
      ["one", null],
      ["two", JSON.stringify({ inProgress: true })],
    ]);
    await pushEvents(stores, [{ type: "answer.boundary" }, delta("   "), { type: "session.end" }]);
    await endStream(stores);
    await vi.advanceTimersByTimeAsync(PROGRESS_WRITE_MS);
    expect(db.turns.map((turn) => [turn.content, turn.meta_json])).toEqual([
      ["q", null],
      ["one", null],
      ["two", null],
    ]);
    const kept = stores.chat.getState().turns.filter((turn) => turn.content.trim());
    expect((await afterRestart(a)).turns.map((turn) => turn.id)).toEqual(kept.map((turn) => turn.id));
  });

  test("switching away and back mid-run shows the streaming answer live, not also as a stored turn", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }, delta("going")]);
    await vi.advanceTimersByTimeAsync(PROGRESS_WRITE_MS);
    expect(answerRow()!.content).toBe("going");
    await show(b);
    await show(a);
    expect(shownOf(stores.chat.getState().turns)).toEqual([["user", "q", null]]);
    expect(stores.chat.getState().liveAnswer).toBe("going");
  });

  test("a stop by the key or by a deleted conversation says nothing and marks the answer as Stopped, as the button does", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }, delta("Going on")]);
    await stopChat(stores, "quiet");
    await endStream(stores);
    await vi.advanceTimersByTimeAsync(0);
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(answerRow()).toMatchObject({ content: "Going on", meta_json: JSON.stringify({ unfinished: { reason: "stopped" } }) });
    expect(shownOf((await afterRestart(a)).turns)[1]).toEqual(["assistant", "Going on", "stopped"]);
  });
});

describe("a Retry's earlier attempts", () => {
  test("with no engine, a send and two Retries show one exchange after a restart, and export it once", async () => {
    ipc.on("ostrel_chat", () => {
      throw "ostrel not found";
    });
    ipc.on("start_dry_run", () => {
      throw "no sidecar";
    });
    await sendChat("Are you there?", stores);
    await vi.advanceTimersByTimeAsync(0);
    for (let retry = 0; retry < 2; retry += 1) {
      await retryLastPrompt(stores);
      await vi.advanceTimersByTimeAsync(0);
    }
    const seen = shownOf(stores.chat.getState().turns);
    expect(seen).toEqual([
      ["user", "Are you there?", null],
      ["assistant", "", "empty"],
    ]);
    // Every attempt stays in the store.
    expect(db.turns.filter((turn) => turn.role === "user")).toHaveLength(3);
    const { turns, markdown } = await afterRestart(a);
    expect(shownOf(turns)).toEqual(seen);
    expect(markdown.split("Are you there?")).toHaveLength(2);
  });
});
