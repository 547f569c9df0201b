import { beforeEach, describe, expect, test } from "vitest";
import { create } from "zustand";
import { chatInitial, type ChatState, type ChatTurn } from "../stores/chat";
import { createChatContextStore, type Attachment, type FileAttachment } from "../stores/chatContext";
import { createChatRunStore } from "../stores/chatRun";
import { createConversationsStore } from "../stores/conversations";
import { FakeStore } from "../../tests/support/fakeStore";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { createPolicyStore } from "../stores/policy";
import { createPreferencesStore } from "../stores/preferences";
import { FakeIpc, settle } from "../../tests/support/fakeIpc";
import {
  PLAN_MODE_PREFIX,
  buildMessages,
  contextBlock,
  engineContent,
  normaliseReply,
  retryLastPrompt,
  sendChat,
  sendKind,
  systemInstruction,
  type SendStores,
} from "./sendPipeline";
import { endStream, loadTurns, pushEvents } from "./session";

const file = (path: string, content: string, pinned = false): FileAttachment => ({
  kind: "file",
  id: `file_${path}`,
  path,
  display: path.split("/").pop()!,
  content,
  bytes: content.length,
  pinned,
});

describe("plan mode", () => {
  test("the prefix is five lines, 310 units, so the text begins a sixth", () => {
    expect(PLAN_MODE_PREFIX.length).toBe(310);
    expect(PLAN_MODE_PREFIX.split("\n")).toHaveLength(6);
    expect(PLAN_MODE_PREFIX.endsWith("\n\n---\n\n")).toBe(true);
  });

  test.each([
    ["go!", true, "execute-reply"],
    ["  SHIP IT.  ", true, "execute-reply"],
    ["Execute", true, "execute-reply"],
    ["go!!", true, "plan-prompt"],
    ["go !", true, "plan-prompt"],
    ["execute the migration", true, "plan-prompt"],
    ["execute", false, "plain"],
  ])("%j with plan mode %s is %s", (text, planMode, kind) => {
    expect(sendKind(text, planMode)).toBe(kind);
  });

  test("normalising removes one final mark only", () => {
    expect(normaliseReply(" Do It!! ")).toBe("do it!");
  });
});

describe("the engine content", () => {
  const terminal: Attachment = { kind: "terminal", id: "term_1", display: "terminal · last 2", content: "$ ls\na", lines: 2, capturedAt: 1700000000123 };
  const snippet: Attachment = { kind: "snippet", id: "snip_1", display: "web · x", content: "URL: x" };

  test.each<[string, Attachment[], string]>([
    ["no attachments", [], ""],
    [
      "a file whose path holds quotes and brackets, and content holding a closing tag",
      [file('Projects/a "b" <c>.md', "x </file> & y")],
      '<context>\n<file path="Projects/a &quot;b&quot; &lt;c&gt;.md" bytes="13">\nx </file> & y\n</file>\n</context>\n\n',
    ],
    [
      "a terminal capture and a snippet without language",
      [terminal, snippet],
      '<context>\n<terminal lines="2" captured-at="1700000000123">\n$ ls\na\n</terminal>\n<snippet>\nURL: x\n</snippet>\n</context>\n\n',
    ],
    [
      "a snippet with a language to escape",
      [{ ...snippet, language: 'c"++' } as Attachment],
      '<context>\n<snippet lang="c&quot;++">\nURL: x\n</snippet>\n</context>\n\n',
    ],
  ])("context block with %s", (_label, attachments, block) => {
    expect(contextBlock(attachments)).toBe(block);
  });

  test.each([
    ["plain", "hi", "hi"],
    ["plan-prompt", "hi", `${PLAN_MODE_PREFIX}hi`],
    ["execute-reply", "go", "go"],
  ] as const)("a %s message without attachments is the text itself (plus the prefix for a plan)", (kind, text, content) => {
    expect(engineContent(text, [], kind)).toBe(content);
  });

  test.each([
    ["global only", "  Be brief. ", null, "Be brief."],
    ["both", "Be brief.", " Speak French. ", "Be brief.\n\nSpeak French."],
    ["conversation only", "", "Speak French.", "Speak French."],
    ["both blank", " \n", "  ", ""],
  ])("system instruction: %s", (_label, global, conversation, expected) => {
    expect(systemInstruction(global, conversation)).toBe(expected);
  });

  test("the message list: system entry, earlier turns as shown, then the engine content", () => {
    const earlier: ChatTurn[] = [
      { id: "a", role: "user", content: "first", tools: [], timestamp: 1, planPrompt: true },
      { id: "b", role: "assistant", content: "", reasoning: "r", tools: [], timestamp: 2 },
      { id: "c", role: "assistant", content: "second", tools: [], timestamp: 3 },
    ];
    expect(buildMessages("sys", earlier, "now")).toEqual([
      { role: "system", content: "sys" },
      { role: "user", content: "first" },
      { role: "assistant", content: "" },
      { role: "assistant", content: "second" },
      { role: "user", content: "now" },
    ]);
    expect(buildMessages("", [], "now")).toEqual([{ role: "user", content: "now" }]);
  });
});

describe("sending", () => {
  let ipc: FakeIpc;
  let db: FakeStore;
  let stores: SendStores;

  beforeEach(async () => {
    ipc = new FakeIpc().install();
    db = new FakeStore().install(ipc);
    ipc.on("ostrel_chat", () => null).on("start_dry_run", () => null);
    const storage = new MemoryStorage();
    stores = {
      chat: create<ChatState>()(() => ({ ...chatInitial, setEngineConnected() {} })),
      run: createChatRunStore(),
      conversations: createConversationsStore(() => storage),
      context: createChatContextStore(() => storage),
      policy: createPolicyStore(() => storage),
      preferences: createPreferencesStore(() => storage),
    };
    db.lastActive = db.addConversation({ system_prompt: "Speak French." }).id;
    await stores.conversations.getState().hydrate();
    loadTurns(stores, stores.conversations.getState().activeId, []);
  });

  test("two pending attachments and a pinned file: the pinned one first, and only it stays", async () => {
    stores.context.getState().pinFile(file("Projects/pin.md", "P", true));
    stores.context.getState().add(file("Projects/a.md", "A"));
    stores.context.getState().add({ kind: "terminal", id: "term_x", display: "terminal · last 1", content: "$", lines: 1, capturedAt: 5 });
    stores.policy.getState().togglePlanMode();
    stores.preferences.getState().setSystemPrompt("Be brief.");
    stores.preferences.getState().setVariantOverride("fast-1");
    await sendChat("Plan it", stores);
    await settle();

    const [call] = ipc.callsTo("ostrel_chat");
    const content = `${PLAN_MODE_PREFIX}<context>\n<file path="Projects/pin.md" bytes="1">\nP\n</file>\n<file path="Projects/a.md" bytes="1">\nA\n</file>\n<terminal lines="1" captured-at="5">\n$\n</terminal>\n</context>\n\nPlan it`;
    expect(call).toEqual({
      messages: [
        { role: "system", content: "Be brief.\n\nSpeak French." },
        { role: "user", content },
      ],
      model: "fast-1",
    });
    const summaries = [
      { kind: "file", display: "pin.md", bytes: 1, pinned: true },
      { kind: "file", display: "a.md", bytes: 1, pinned: false },
      { kind: "terminal", display: "terminal · last 1", bytes: 1, pinned: false },
    ];
    expect(ipc.callsTo("db_append_turn")).toEqual([
      {
        conversationId: db.conversations[0].id,
        role: "user",
        content: "Plan it",
        reasoning: null,
        metaJson: JSON.stringify({ attachments: summaries, planPrompt: true }),
      },
    ]);
    const [turn] = stores.chat.getState().turns;
    expect(turn).toMatchObject({ role: "user", content: "Plan it", attachments: summaries, planPrompt: true, id: db.turns[0].id });
    expect(stores.context.getState().pending).toEqual([]);
    expect(stores.context.getState().pinned.map((p) => p.path)).toEqual(["Projects/pin.md"]);
    expect(stores.chat.getState().promptHistory).toEqual(["Plan it"]);
  });

  test("a plain message goes with null meta and the model null; earlier turns are sent as shown", async () => {
    await sendChat("one", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "A" }, { type: "answer.boundary" }, { type: "answer.delta", text_chunk: "B" }]);
    await endStream(stores);
    await sendChat("two", stores);
    const calls = ipc.callsTo("ostrel_chat");
    expect(calls[1]).toEqual({
      messages: [
        { role: "system", content: "Speak French." },
        { role: "user", content: "one" },
        { role: "assistant", content: "A" },
        { role: "assistant", content: "B" },
        { role: "user", content: "two" },
      ],
      model: null,
    });
    expect(ipc.callsTo("db_append_turn")[0].metaJson).toBeNull();
  });

  test("when the engine cannot start: the fallback notice, the dry run with the full content, and the notice outlives its session start", async () => {
    ipc.on("ostrel_chat", () => {
      throw "ostrel not found at /home/op/.venv/bin/ostrel";
    });
    stores.policy.getState().togglePlanMode();
    await sendChat("hello", stores);
    const [error] = stores.chat.getState().errors;
    expect(error).toMatchObject({
      code: "OSTREL_UNAVAILABLE",
      veil_message: "ostrel unavailable: ostrel not found at /home/op/.venv/bin/ostrel — falling back to mock",
      recoverable: true,
    });
    expect(stores.chat.getState().events.at(-1)).toMatchObject({ type: "error.surface", seq: error.ts });
    expect(ipc.callsTo("start_dry_run")).toEqual([{ prompt: `${PLAN_MODE_PREFIX}hello` }]);
    await pushEvents(stores, [{ type: "session.start" }]);
    expect(stores.chat.getState().errors).toEqual([error]);
  });

  test("a rejected dry run raises a second pill with its own text, which stays, and the question is marked as unanswered", async () => {
    ipc.on("ostrel_chat", () => {
      throw "spawn: no such file";
    }).on("start_dry_run", () => {
      throw "failed to spawn ostrel-engine sidecar: No such file or directory (os error 2)";
    });
    await expect(sendChat("hello", stores)).resolves.toBe(true);
    const errors = stores.chat.getState().errors;
    expect(errors.map(({ code, veil_message, recoverable }) => ({ code, veil_message, recoverable }))).toEqual([
      { code: "OSTREL_UNAVAILABLE", veil_message: "ostrel unavailable: spawn: no such file — falling back to mock", recoverable: true },
      { code: "DRY_RUN_UNAVAILABLE", veil_message: "failed to spawn ostrel-engine sidecar: No such file or directory (os error 2)", recoverable: false },
    ]);
    expect(errors[1].ts).toBeGreaterThan(errors[0].ts);
    expect(stores.chat.getState().status).toBe("idle");
    // Nothing will answer: the run is over, and the question is not left without a word.
    await settle();
    expect(stores.run.getState().run?.open).toBe(false);
    expect(db.turns.map((t) => [t.role, t.content, t.meta_json])).toEqual([
      ["user", "hello", null],
      [
        "assistant",
        "",
        JSON.stringify({ unfinished: { reason: "empty", error: "failed to spawn ostrel-engine sidecar: No such file or directory (os error 2)" } }),
      ],
    ]);
  });

  test("retry drops the last user turn and what followed, and sends the text again without its old attachments", async () => {
    stores.context.getState().add(file("Projects/a.md", "A"));
    await sendChat("try this", stores);
    await pushEvents(stores, [{ type: "session.start" }, { type: "error.surface", code: "provider", veil_message: "x", recoverable: true }]);
    await endStream(stores);
    await retryLastPrompt(stores);
    await settle();
    const last = ipc.callsTo("ostrel_chat").at(-1)!;
    expect(last.messages).toEqual([{ role: "system", content: "Speak French." }, { role: "user", content: "try this" }]);
    expect(stores.chat.getState().turns.map((t) => [t.content, t.attachments])).toEqual([["try this", undefined]]);
    // The failed run's question kept its mark; the retry asks it again, and
    // both turns of the first attempt are marked as retried.
    expect(db.turns.map((t) => t.content)).toEqual(["try this", "", "try this"]);
    expect(JSON.parse(db.turns[1].meta_json!)).toEqual({ unfinished: { reason: "empty", error: "x" }, retried: true });
    expect(JSON.parse(db.turns[0].meta_json!)).toEqual({ attachments: [{ kind: "file", display: "a.md", bytes: 1, pinned: false }], retried: true });
  });

  test("retry while a run is going does nothing", async () => {
    await sendChat("q", stores);
    await pushEvents(stores, [{ type: "session.start" }]);
    await retryLastPrompt(stores);
    expect(ipc.callsTo("ostrel_chat")).toHaveLength(1);
  });

  test("with no conversation left, a send creates one, keeps the turn on screen and stores it there", async () => {
    await stores.conversations.getState().remove(stores.conversations.getState().activeId!);
    loadTurns(stores, null, []);
    expect(stores.conversations.getState().activeId).toBeNull();
    await sendChat("fresh start", stores);
    await settle();
    const { activeId, list } = stores.conversations.getState();
    expect(list[0].id).toBe(activeId);
    expect(stores.run.getState().shownId).toBe(activeId);
    expect(db.turns.map((t) => [t.conversation_id, t.content])).toEqual([[activeId, "fresh start"]]);
    expect(stores.chat.getState().turns.map((t) => t.content)).toEqual(["fresh start"]);
  });
});
