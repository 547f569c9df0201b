// The composer's draft through the page's own stores, the store and the
// engine link answered by fakes: what a send takes out of it, what a page that
// went away left in it, and a send whose conversation the operator left
// before it could start.
import { beforeEach, describe, expect, test } from "vitest";
import { create } from "zustand";
import { chatInitial, type ChatState } from "../stores/chat";
import { createChatContextStore } from "../stores/chatContext";
import { createChatRunStore } from "../stores/chatRun";
import { createConversationsStore } from "../stores/conversations";
import { createDraftsStore, DRAFTS_KEY } from "../stores/drafts";
import { createPolicyStore } from "../stores/policy";
import { createPreferencesStore } from "../stores/preferences";
import { FakeIpc, settle } from "../../tests/support/fakeIpc";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { useToastStore } from "../ui/toastStore";
import { subscribeDrafts } from "./draftSync";
import { sendChat, type SendStores } from "./sendPipeline";
import { loadTurns } from "./session";

let ipc: FakeIpc;
let db: FakeStore;
let storage: MemoryStorage;

beforeEach(() => {
  ipc = new FakeIpc().install();
  db = new FakeStore().install(ipc);
  ipc.on("ostrel_chat", () => null);
  storage = new MemoryStorage();
});

describe("what a send takes out of the draft", () => {
  test.each([
    ["the whole draft when it is what was sent", "what is lag?", "what is lag?", undefined],
    ["what was typed after Enter stays", "what is lag?next one", "what is lag?", "next one"],
    ["a draft changed meanwhile stays whole", "what was lag?", "what is lag?", "what was lag?"],
  ])("%s", (_name, draft, sent, left) => {
    const drafts = createDraftsStore(() => storage);
    drafts.getState().setText("conv_a", draft);
    drafts.getState().takeSent("conv_a", sent);
    expect(drafts.getState().drafts.conv_a?.text).toBe(left);
  });
});

describe("a page that went away while a new conversation was being made", () => {
  test("its slot's text, kept in storage as drafts are, goes to the conversation the next start opens", async () => {
    const a = db.addConversation({ title: "Alpha" }).id;
    db.lastActive = a;
    storage.setItem(DRAFTS_KEY, JSON.stringify({ state: { drafts: { "new:3": { text: "half a question", attachments: [] } }, instruction: null }, version: 0 }));
    const drafts = createDraftsStore(() => storage);
    const conversations = createConversationsStore(() => storage);
    const stop = subscribeDrafts({ conversations, context: createChatContextStore(() => storage), drafts });
    expect(drafts.getState().drafts).toEqual({ "": { text: "half a question", attachments: [] } });
    await conversations.getState().hydrate();
    stop();
    expect(drafts.getState().drafts).toEqual({ [a]: { text: "half a question", attachments: [] } });
    expect(JSON.parse(storage.getItem(DRAFTS_KEY)!).state.drafts).toEqual({ [a]: { text: "half a question", attachments: [] } });
  });
});

describe("a send whose conversation has not opened yet", () => {
  test("the operator opens another one first: the send does not start, says where the text is, and leaves it there", async () => {
    const a = db.addConversation({ title: "Alpha" }).id;
    const b = db.addConversation({ title: "Beta" }).id;
    db.lastActive = a;
    const stores: SendStores = {
      chat: create<ChatState>()(() => ({ ...chatInitial, setEngineConnected() {} })),
      run: createChatRunStore(),
      conversations: createConversationsStore(() => storage),
      context: createChatContextStore(() => storage),
      policy: createPolicyStore(() => storage),
      preferences: createPreferencesStore(() => storage),
      drafts: createDraftsStore(() => storage),
    };
    await stores.conversations.getState().hydrate();
    loadTurns(stores, a, []);
    // Beta is active, its turns not shown yet; the question typed for it waits.
    void stores.conversations.getState().activate(b);
    stores.drafts!.getState().setText(b, "for Beta");
    let accepted = false;
    const sent = sendChat("for Beta", stores, { from: b, onAccepted: () => (accepted = true) });
    await settle();
    void stores.conversations.getState().activate(a);
    expect(await sent).toBe(false);
    expect(accepted).toBe(false);
    expect(useToastStore.getState().toasts.map((t) => `${t.kind}: ${t.message}`)).toContain('error: Not sent: kept in "Beta"');
    expect(ipc.callsTo("ostrel_chat")).toEqual([]);
    expect(ipc.callsTo("db_append_turn")).toEqual([]);
    expect(stores.drafts!.getState().drafts[b].text).toBe("for Beta");
  });
});
