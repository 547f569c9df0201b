// The page's own chat store tied to the engine events, as the App ties it:
// events and stream ends reach the session once per listener set, and the
// session's actions act on the page's own stores.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useChatStore, chatInitial } from "../stores/chat";
import { useChatRunStore } from "../stores/chatRun";
import { useConversationsStore } from "../stores/conversations";
import { FakeStore } from "../../tests/support/fakeStore";
import { FakeIpc, settle } from "../../tests/support/fakeIpc";
import { subscribeEngine } from "./engineSubscription";
import { addUserTurn, dismissError, dismissToast, loadTurns, pageStores, pushEvent, removeTurn, replaceId, setVariant } from "./session";

const CHANNELS = ["vrem://event", "vrem://eof", "engine://connected"];

let ipc: FakeIpc;

let stops: (() => void)[] = [];

// Node has no animation frames; the feed's frame clock falls back to its timer.
const g = globalThis as unknown as Record<string, unknown>;
g.requestAnimationFrame ??= () => 0;
g.cancelAnimationFrame ??= () => {};

const listening = () => CHANNELS.map((name) => ipc.listeners.get(name)?.size ?? 0);

async function frame() {
  await new Promise((done) => setTimeout(done, 120));
  await settle();
}

beforeEach(async () => {
  ipc = new FakeIpc().install();
  new FakeStore().install(ipc);
  useChatStore.setState({ ...chatInitial });
  useChatRunStore.setState({ shownId: null, run: null });
  useConversationsStore.setState({ list: [], activeId: null, ready: false });
  await useConversationsStore.getState().hydrate();
  loadTurns(pageStores, useConversationsStore.getState().activeId, []);
});

afterEach(() => {
  stops.forEach((stop) => stop());
  stops = [];
});

describe("the engine subscription", () => {
  it("listens once per channel, also after a mount that was undone and done again", () => {
    stops.push(subscribeEngine());
    expect(listening()).toEqual([1, 1, 1]);
    stops.pop()!();
    expect(listening()).toEqual([0, 0, 0]);
    stops.push(subscribeEngine());
    expect(listening()).toEqual([1, 1, 1]);
  });

  it("reduces a stream once and stores its answer in the active conversation", async () => {
    const first = subscribeEngine();
    first();
    stops.push(subscribeEngine());
    const conversation = useConversationsStore.getState().activeId!;

    ipc.emit("vrem://event", { type: "session.start", seq: 1, variant: "fake" });
    ipc.emit("vrem://event", { type: "thinking.delta", seq: 2, text_chunk: "hm" });
    ipc.emit("vrem://event", { type: "answer.delta", seq: 3, text_chunk: "Hello " });
    ipc.emit("vrem://event", { type: "answer.delta", seq: 4, text_chunk: "there" });
    await frame();
    expect(useChatStore.getState()).toMatchObject({ status: "running", liveAnswer: "Hello there", liveReasoning: "hm" });

    ipc.emit("vrem://eof", null);
    await frame();
    const { turns, status, liveAnswer } = useChatStore.getState();
    expect({ status, liveAnswer }).toEqual({ status: "ended", liveAnswer: "" });
    const stored = ipc.callsTo("db_append_turn");
    expect(stored).toEqual([{ conversationId: conversation, role: "assistant", content: "Hello there", reasoning: "hm", metaJson: null }]);
    expect(turns.map((t) => [t.role, t.content, t.reasoning])).toEqual([["assistant", "Hello there", "hm"]]);
    expect(turns[0].id).toMatch(/^turn_/);
  });

  it("sets the engine-link flag from its channel", () => {
    stops.push(subscribeEngine());
    ipc.emit("engine://connected", true);
    expect(useChatStore.getState().engineConnected).toBe(true);
    ipc.emit("engine://connected", false);
    expect(useChatStore.getState().engineConnected).toBe(false);
  });
});

describe("the chat session's actions on the page's stores", () => {
  it("put a stored id in place of the provisional id it was made for, not on the last turn", () => {
    const earlier = addUserTurn(pageStores, "first", [], false);
    const later = addUserTurn(pageStores, "second", [], false);
    expect(earlier).toMatch(/^turn-\d+-\d+$/);
    replaceId(pageStores, earlier, "turn_stored");
    expect(useChatStore.getState().turns.map((t) => [t.id, t.content])).toEqual([
      ["turn_stored", "first"],
      [later, "second"],
    ]);
    expect(useChatStore.getState().promptHistory).toEqual(["first", "second"]);
    removeTurn(pageStores, "turn_stored");
    expect(useChatStore.getState().turns.map((t) => t.content)).toEqual(["second"]);
  });

  it("reduce a pushed error and dismiss it by its time", async () => {
    await pushEvent(pageStores, { type: "error.surface", seq: 1, code: "runtime", veil_message: "boom", recoverable: false });
    const [error] = useChatStore.getState().errors;
    expect(error).toMatchObject({ code: "runtime", veil_message: "boom", recoverable: false });
    dismissError(pageStores, error.ts);
    expect(useChatStore.getState().errors).toEqual([]);
  });

  it("announce an operator's variant switch only when a variant was set", () => {
    setVariant(pageStores, "fast-1");
    expect(useChatStore.getState().swapToast).toBeNull();
    setVariant(pageStores, "deep-2");
    expect(useChatStore.getState().swapToast).toMatchObject({ from: "fast-1", to: "deep-2", reason: "operator switch" });
    dismissToast(pageStores);
    expect(useChatStore.getState().swapToast).toBeNull();
  });

  it("load a conversation's turns and clear the live state", async () => {
    stops.push(subscribeEngine());
    ipc.emit("vrem://event", { type: "session.start", seq: 1 });
    ipc.emit("vrem://event", { type: "answer.delta", seq: 2, text_chunk: "half" });
    await frame();
    const turn = { id: "turn_a", role: "user" as const, content: "old", tools: [], timestamp: 1 };
    loadTurns(pageStores, "conv_elsewhere", [turn]);
    expect(useChatStore.getState()).toMatchObject({ turns: [turn], liveAnswer: "", status: "idle", events: [] });
  });
});
