import { describe, expect, test } from "vitest";
import { chatInitial, type ChatFields, type ChatTurn, type ToolInvocation } from "../stores/chat";
import {
  appendCapped,
  answersPlanPrompt,
  loadedFields,
  newRun,
  reduceEnd,
  reduceEvent,
  reduceEvents,
  replaceTurnId,
  titleFrom,
  TELEMETRY_LIMITS,
  type ReduceContext,
  type RunRecord,
} from "./reduce";

const NOW = 1_700_000_000_000;

function ctx(shownId: string | null = "conv_a"): ReduceContext {
  let n = 0;
  return { now: NOW, nextTurnId: () => `turn-${++n}-${NOW}`, shownId };
}

const state = (change: Partial<ChatFields> = {}): ChatFields => ({ ...chatInitial, ...change });
const card = (tool_id: string, change: Partial<ToolInvocation> = {}): ToolInvocation => ({
  tool_id,
  name: "read_file",
  args: { path: "a" },
  status: "running",
  ...change,
});
const user = (content: string, planPrompt = false): ChatTurn => ({
  id: `u-${content}`,
  role: "user",
  content,
  tools: [],
  timestamp: 1,
  ...(planPrompt ? { planPrompt: true as const } : {}),
});

describe("reducing one event", () => {
  const busy = state({
    status: "ended",
    liveAnswer: "old",
    liveReasoning: "why",
    tools: [card("t-1")],
    cachePulses: [1],
    errors: [{ code: "x", veil_message: "m", recoverable: true, ts: 5 }],
    tpsHistory: [3],
    agentStatus: "busy",
    tokensPerSec: 9,
    swapToast: { from: "a", to: "b", reason: "r", ts: 1 },
  });

  test.each<[string, ChatFields, Record<string, unknown>, Partial<ChatFields>]>([
    [
      "session.start clears the running turn and the run's lists, keeping telemetry and the hint",
      busy,
      { type: "session.start", seq: 1, variant: "fast-1" },
      { variant: "fast-1", swapToast: null, liveAnswer: "", liveReasoning: "", status: "running", tools: [], cachePulses: [], errors: [], tpsHistory: [], agentStatus: "busy", tokensPerSec: 9 },
    ],
    ["session.start without a variant leaves none", state({ variant: "x" }), { type: "session.start" }, { variant: null, status: "running" }],
    [
      "variant.swap sets the variant and the toast",
      state({ variant: "a" }),
      { type: "variant.swap", from_variant: "a", to_variant: "b", reason: "load" },
      { variant: "b", swapToast: { from: "a", to: "b", reason: "load", ts: NOW } },
    ],
    ["thinking.delta appends to the reasoning", state({ liveReasoning: "ab" }), { type: "thinking.delta", text_chunk: "c" }, { liveReasoning: "abc" }],
    ["answer.delta appends to the answer", state({ liveAnswer: "ab" }), { type: "answer.delta", text_chunk: "c" }, { liveAnswer: "abc" }],
    ["answer.delta with a null chunk appends nothing", state({ liveAnswer: "ab" }), { type: "answer.delta", text_chunk: null }, { liveAnswer: "ab" }],
    ["agent.status sets the hint", state(), { type: "agent.status", label: "reading" }, { agentStatus: "reading" }],
    ["agent.status with null clears it", state({ agentStatus: "x" }), { type: "agent.status", label: null }, { agentStatus: null }],
    [
      "tool.invoke appends a running card",
      state({ tools: [card("t-1")] }),
      { type: "tool.invoke", tool_id: "t-2", name: "git_push", args: { force: true } },
      { tools: [card("t-1"), { tool_id: "t-2", name: "git_push", args: { force: true }, status: "running" }] },
    ],
    [
      "tool.progress sets message and fraction",
      state({ tools: [card("t-1"), card("t-2")] }),
      { type: "tool.progress", tool_id: "t-2", message: "half", fraction: 0.5 },
      { tools: [card("t-1"), card("t-2", { message: "half", fraction: 0.5 })] },
    ],
    [
      "tool.result fail marks the card errored",
      state({ tools: [card("t-1")] }),
      { type: "tool.result", tool_id: "t-1", status: "fail", result: { error: "no" }, duration_ms: 4 },
      { tools: [card("t-1", { status: "errored", result: { error: "no" }, duration_ms: 4 })] },
    ],
    ...(["ok", "weird", undefined] as const).map(
      (status): [string, ChatFields, Record<string, unknown>, Partial<ChatFields>] => [
        `tool.result with status ${String(status)} marks the card complete`,
        state({ tools: [card("t-1")] }),
        { type: "tool.result", tool_id: "t-1", status, result: "done", duration_ms: 7 },
        { tools: [card("t-1", { status: "complete", result: "done", duration_ms: 7 })] },
      ],
    ),
    [
      "tool.result for an unknown card changes no card",
      state({ tools: [card("t-1")] }),
      { type: "tool.result", tool_id: "t-9", status: "ok" },
      { tools: [card("t-1")] },
    ],
    ["cache.hit adds a pulse", state({ cachePulses: [1] }), { type: "cache.hit" }, { cachePulses: [1, NOW] }],
    [
      "telemetry.tick sets the numbers and the history",
      state({ tpsHistory: [1, 2] }),
      { type: "telemetry.tick", tokens_per_sec: 42.5, ttft_ms: 120, cost_usd: 0.0012 },
      { tokensPerSec: 42.5, ttftMs: 120, costUsd: 0.0012, tpsHistory: [1, 2, 42.5] },
    ],
    [
      "error.surface appends an error stamped now",
      state(),
      { type: "error.surface", code: "provider", veil_message: "rate limited", recoverable: true },
      { errors: [{ code: "provider", veil_message: "rate limited", recoverable: true, ts: NOW }] },
    ],
    [
      "error.surface of the same code and text counts it on the pill there and makes it the newest",
      state({
        errors: [
          { code: "OSTREL_UNAVAILABLE", veil_message: "ostrel not found", recoverable: true, ts: 5 },
          { code: "dry_run", veil_message: "no sidecar", recoverable: false, ts: 6, count: 2 },
        ],
      }),
      { type: "error.surface", code: "OSTREL_UNAVAILABLE", veil_message: "ostrel not found", recoverable: true },
      {
        errors: [
          { code: "dry_run", veil_message: "no sidecar", recoverable: false, ts: 6, count: 2 },
          { code: "OSTREL_UNAVAILABLE", veil_message: "ostrel not found", recoverable: true, ts: 5, count: 2 },
        ],
      },
    ],
    [
      "error.surface of the same code with another text is a pill of its own",
      state({ errors: [{ code: "provider", veil_message: "rate limited", recoverable: true, ts: 5 }] }),
      { type: "error.surface", code: "provider", veil_message: "overloaded", recoverable: true },
      {
        errors: [
          { code: "provider", veil_message: "rate limited", recoverable: true, ts: 5 },
          { code: "provider", veil_message: "overloaded", recoverable: true, ts: NOW },
        ],
      },
    ],
    ["session.end ends the run and clears the hint", state({ status: "running", agentStatus: "x" }), { type: "session.end", summary: {} }, { status: "ended", agentStatus: null }],
    ...["thinking.begin", "thinking.end", "memory.touch", "mystery"].map(
      (type): [string, ChatFields, Record<string, unknown>, Partial<ChatFields>] => [`${type} only logs`, busy, { type }, {}],
    ),
  ])("%s", (_label, before, event, changed) => {
    const { chat } = reduceEvent(before, null, event, ctx());
    expect(chat).toEqual({ ...before, ...changed, events: [...before.events, event] });
  });

  test.each([
    ["null", null, 0],
    ["a number", 3, 1],
    ["a text", "hello", 1],
    ["a list", [1], 1],
  ])("a payload that is %s is logged (or dropped when null) and changes nothing else", (_label, payload, logged) => {
    const { chat } = reduceEvent(state(), null, payload, ctx());
    expect(chat).toEqual(state({ events: logged ? [payload as never] : [] }));
  });

  test("errors reduced in the same millisecond get distinct stamps, so each is dismissed alone", () => {
    // Three different errors: the same one again would be counted on one pill.
    const errors = ["x", "y", "z"].map((veil_message) => ({ type: "error.surface", code: "runtime", veil_message, recoverable: true }));
    const { chat } = reduceEvents(state(), null, errors, ctx());
    expect(chat.errors.map((e) => e.ts)).toEqual([NOW, NOW + 1, NOW + 2]);
  });

  test("the 501st event drops the oldest from the log; the 31st sample drops the oldest sample", () => {
    const ticks = Array.from({ length: 501 }, (_, i) => ({ type: "telemetry.tick", seq: i, tokens_per_sec: i }));
    const { chat } = reduceEvents(state(), null, ticks, ctx());
    expect(chat.events).toHaveLength(500);
    expect(chat.events[0]).toBe(ticks[1]);
    expect(chat.tpsHistory).toEqual(Array.from({ length: 30 }, (_, i) => 471 + i));
  });

  test("a batch folds exactly as the events one by one", () => {
    const events = [
      { type: "session.start", variant: "v" },
      { type: "thinking.delta", text_chunk: "hm" },
      { type: "answer.delta", text_chunk: "one" },
      { type: "answer.boundary" },
      { type: "tool.invoke", tool_id: "t-1", name: "read_file", args: {} },
      { type: "answer.delta", text_chunk: "two" },
      { type: "cache.hit" },
    ];
    const run = newRun("conv_a", "hi", false);
    const whole = reduceEvents(state(), run, events, ctx());
    let chat = state();
    let record: RunRecord | null = run;
    const single = ctx();
    const stores = [];
    for (const event of events) {
      const fold = reduceEvent(chat, record, event, single);
      chat = fold.chat;
      record = fold.run;
      stores.push(...fold.stores);
    }
    expect(whole.chat).toEqual(chat);
    expect(whole.run).toEqual(record);
    expect(whole.stores).toEqual(stores);
  });
});

describe("answer boundaries", () => {
  test.each([
    ["answer text", "Hello", "", true],
    ["reasoning alone", "  ", "thinking", true],
    ["white space alone", " \n", " ", false],
  ])("a segment with %s %s a turn", (_label, answer, reasoning, makesTurn) => {
    const before = state({ liveAnswer: answer, liveReasoning: reasoning, tools: [card("t-1")], turns: [user("q", true)] });
    const { chat } = reduceEvent(before, null, { type: "answer.boundary", reason: "tool" }, ctx());
    expect(chat.liveAnswer + chat.liveReasoning).toBe("");
    expect(chat.tools).toEqual([]);
    expect(chat.turns.length).toBe(makesTurn ? 2 : 1);
    if (makesTurn) {
      expect(chat.turns[1]).toEqual({
        id: `turn-1-${NOW}`,
        role: "assistant",
        content: answer,
        ...(reasoning ? { reasoning } : {}),
        tools: [card("t-1")],
        timestamp: NOW,
        live: true,
        planResponse: true,
      });
    }
  });

  test("a closed segment with answer text is to be stored in the run's conversation, keyed by its turn", () => {
    let fold = reduceEvents(state(), newRun("conv_a", "first", true), [
      { type: "session.start" },
      { type: "thinking.delta", text_chunk: "plan" },
      { type: "answer.delta", text_chunk: "  step one  " },
      { type: "answer.boundary" },
      { type: "thinking.delta", text_chunk: "only thoughts" },
      { type: "answer.boundary" },
    ], ctx());
    // The segment is begun as the run starts and written whole, under the
    // same key, as it closes; the one of thoughts alone stores nothing.
    expect(fold.stores).toEqual([
      { write: "begin", conversationId: "conv_a", content: "", reasoning: null, planResponse: true, provisionalId: `turn-1-${NOW}`, titleSource: "first" },
      { write: "revise", conversationId: "conv_a", content: "step one", reasoning: "plan", planResponse: true, provisionalId: `turn-1-${NOW}`, titleSource: "first" },
    ]);
    expect(fold.chat.turns[0].id).toBe(`turn-1-${NOW}`);
    expect(fold.chat.turns.map((t) => t.content)).toEqual(["  step one  ", ""]);
    fold = reduceEnd(fold.chat, fold.run, ctx());
    expect(fold.stores).toEqual([]);
  });
});

describe("the end of a stream", () => {
  test.each([
    ["an answer", "  Done.  ", "why", 1, [{ content: "Done.", reasoning: "why" }]],
    ["white space alone", "   ", "", 1, []],
    ["reasoning without answer", "", "why", 1, []],
    ["nothing pending", "", "", 0, []],
  ])("with %s", (_label, answer, reasoning, turnsAdded, stored) => {
    const before = state({ status: "running", liveAnswer: answer, liveReasoning: reasoning, turns: [user("q")] });
    const { chat, stores } = reduceEnd(before, null, ctx());
    expect(chat.turns.length - 1).toBe(turnsAdded);
    if (turnsAdded) expect(chat.turns[1].content).toBe(answer);
    expect(chat.status).toBe("ended");
    expect(stores.map(({ content, reasoning: r }) => ({ content, reasoning: r }))).toEqual(stored);
  });

  test.each(["idle", "ended"] as const)("a stream ending while %s leaves the status", (status) => {
    expect(reduceEnd(state({ status }), null, ctx()).chat.status).toBe(status);
  });

  test("a run's answer goes to the conversation it was sent from, even when another is on screen", () => {
    const run = newRun("conv_a", "Tell me", false);
    let fold = reduceEvents(state(), run, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "part " }], ctx("conv_a"));
    // The operator switches to another conversation mid-run.
    const shown = { ...fold.chat, ...loadedFields([user("other")], fold.run, "conv_b") };
    expect(shown.liveAnswer).toBe("");
    fold = reduceEvents(shown, fold.run, [{ type: "answer.delta", text_chunk: "two" }, { type: "tool.invoke", tool_id: "t-1", name: "x" }], ctx("conv_b"));
    expect(fold.chat.liveAnswer).toBe("");
    expect(fold.chat.tools).toEqual([]);
    // Coming back while it streams shows the run going on.
    const back = loadedFields([], fold.run, "conv_a");
    expect(back).toMatchObject({ liveAnswer: "part two", status: "running" });
    expect(back.tools).toHaveLength(1);
    fold = reduceEnd(fold.chat, fold.run, ctx("conv_b"));
    expect(fold.chat.turns.map((t) => t.content)).toEqual(["other"]);
    // No session end came: the answer is stored with the mark that it did not finish.
    expect(fold.stores).toEqual([
      {
        write: "revise",
        conversationId: "conv_a",
        content: "part two",
        reasoning: null,
        planResponse: false,
        provisionalId: expect.any(String),
        titleSource: "Tell me",
        unfinished: { reason: "failed" },
      },
    ]);
  });

  test("the second end of a failing run finds nothing pending", () => {
    let fold = reduceEvents(state(), newRun("conv_a", "q", false), [{ type: "session.start" }, { type: "answer.delta", text_chunk: "a" }], ctx());
    fold = reduceEnd(fold.chat, fold.run, ctx());
    fold = reduceEvent(fold.chat, fold.run, { type: "error.surface", code: "runtime", veil_message: "exit 1", recoverable: true }, ctx());
    const second = reduceEnd(fold.chat, fold.run, ctx());
    expect(second.stores).toEqual([]);
    expect(second.chat.turns).toEqual(fold.chat.turns);
    expect(second.chat.status).toBe("ended");
  });
});

describe("errors kept through a session start", () => {
  test("the fallback's notice survives the dry run's session start; other errors do not", () => {
    const errors = [
      { code: "provider", veil_message: "old", recoverable: true, ts: 1 },
      { code: "OSTREL_UNAVAILABLE", veil_message: "fallback", recoverable: true, ts: 2 },
    ];
    const run = { ...newRun("conv_a", "q", false), keepErrors: [2] };
    const fold = reduceEvent(state({ errors }), run, { type: "session.start" }, ctx());
    expect(fold.chat.errors).toEqual([errors[1]]);
    expect(fold.run?.keepErrors).toEqual([]);
    expect(reduceEvent(fold.chat, fold.run, { type: "session.start" }, ctx()).chat.errors).toEqual([]);
  });
});

describe("helpers", () => {
  test.each([
    [[], 3, [9]],
    [[1, 2], 3, [1, 2, 9]],
    [[1, 2, 3], 3, [2, 3, 9]],
    [[1, 2, 3, 4], 3, [3, 4, 9]],
  ])("appendCapped(%j, 9, %i)", (list, cap, expected) => {
    expect(appendCapped(list, 9, cap)).toEqual(expected);
  });

  test.each([
    [[], false],
    [[user("a", true)], true],
    [[user("a", true), { ...user("b"), role: "assistant" as const }], true],
    [[user("a", true), user("b")], false],
  ])("answersPlanPrompt %#", (turns, expected) => {
    expect(answersPlanPrompt(turns)).toBe(expected);
  });

  test("a stored id replaces the turn it was made for, wherever that turn stands", () => {
    const turns = [user("a"), user("b"), user("c")];
    expect(replaceTurnId(turns, "u-a", "turn_1").map((t) => t.id)).toEqual(["turn_1", "u-b", "u-c"]);
    expect(replaceTurnId(turns, "missing", "turn_1")).toBe(turns);
  });

  test.each([
    ["Fix the\n\tbuild   script please", "Fix the build script please"],
    [`  ${"word ".repeat(8)}\nand more words after the line break`, "word word word word word word word word and mo"],
    ["\n \t", ""],
    // An emoji whose pair would straddle the cut is left out whole.
    [`${"a".repeat(45)}😀 and on`, "a".repeat(45)],
    [`${"a".repeat(44)}😀 and on`, `${"a".repeat(44)}😀`],
    [`${"a".repeat(45)}😀`, "a".repeat(45)],
    [`${"a".repeat(44)}😀`, `${"a".repeat(44)}😀`],
  ])("title of %j", (text, title) => {
    expect(titleFrom(text)).toBe(title);
    expect(titleFrom(text).length).toBeLessThanOrEqual(46);
    // No half of a pair is left: a lone surrogate cannot be encoded.
    expect(() => encodeURIComponent(titleFrom(text))).not.toThrow();
  });
});

describe("telemetry readings", () => {
  const good = { tokensPerSec: 40, ttftMs: 300, costUsd: 0.01, tpsHistory: [40] };
  const before = state(good);
  // Each tick: its figures, then what the HUD holds after it.
  test.each<[string, Record<string, unknown>, Partial<ChatFields>]>([
    ["sane figures are taken", { tokens_per_sec: 55.5, ttft_ms: 120, cost_usd: 0.2 }, { tokensPerSec: 55.5, ttftMs: 120, costUsd: 0.2, tpsHistory: [40, 55.5] }],
    ["figures at the limits are taken", { tokens_per_sec: 1e7, ttft_ms: 1e7, cost_usd: 1e6 }, { tokensPerSec: 1e7, ttftMs: 1e7, costUsd: 1e6, tpsHistory: [40, 1e7] }],
    ["absent figures read 0", {}, { tokensPerSec: 0, ttftMs: 0, costUsd: 0, tpsHistory: [40, 0] }],
    ["the largest number is skipped", { tokens_per_sec: 1.7e308, ttft_ms: 1.7e308, cost_usd: 1.7e308 }, good],
    ["infinity is skipped", { tokens_per_sec: Infinity, ttft_ms: -Infinity, cost_usd: Infinity }, good],
    ["values just past the limits are skipped", { tokens_per_sec: 1e7 + 1, ttft_ms: 1e7 + 1, cost_usd: 1e6 + 0.01 }, good],
    ["64-bit token counts over a millisecond are skipped", { tokens_per_sec: 1.8446744073709552e22, ttft_ms: 1, cost_usd: 1e300 }, { ...good, ttftMs: 1 }],
    ["negative figures are skipped", { tokens_per_sec: -5, ttft_ms: -1, cost_usd: -0.5 }, good],
    ["each figure is judged alone", { tokens_per_sec: 1e300, ttft_ms: 90, cost_usd: 0.03 }, { ...good, ttftMs: 90, costUsd: 0.03 }],
  ])("%s", (_label, figures, after) => {
    const { chat } = reduceEvent(before, null, { type: "telemetry.tick", ...figures }, ctx());
    expect({ tokensPerSec: chat.tokensPerSec, ttftMs: chat.ttftMs, costUsd: chat.costUsd, tpsHistory: chat.tpsHistory }).toEqual({ ...good, ...after });
  });

  test("after a wild tick the next good one shows at once", () => {
    const ticks = [
      { type: "telemetry.tick", tokens_per_sec: 1.7e308, ttft_ms: 1.7e308, cost_usd: 1.7e308 },
      { type: "telemetry.tick", tokens_per_sec: 61, ttft_ms: 210, cost_usd: 0.004 },
    ];
    const { chat } = reduceEvents(before, null, ticks, ctx());
    expect([chat.tokensPerSec, chat.ttftMs, chat.costUsd, chat.tpsHistory]).toEqual([61, 210, 0.004, [40, 61]]);
    expect(TELEMETRY_LIMITS).toEqual({ tokensPerSec: 1e7, ttftMs: 1e7, costUsd: 1e6 });
  });
});

describe("the run's live hint", () => {
  const hint = { type: "agent.status", label: "Running execute_shell…" };
  const running = () => reduceEvents(state(), newRun("conv_a", "q", false), [{ type: "session.start" }, hint], ctx("conv_a"));

  test.each<[string, (fold: ReturnType<typeof running>) => ChatFields]>([
    ["a session end", (fold) => reduceEvent(fold.chat, fold.run, { type: "session.end" }, ctx()).chat],
    ["the end of the stream without a session end (a stop)", (fold) => reduceEnd(fold.chat, fold.run, ctx()).chat],
    ["the end of a stream the page did not start", (fold) => reduceEnd(fold.chat, null, ctx()).chat],
  ])("clears with %s", (_label, end) => {
    const fold = running();
    expect(fold.chat.agentStatus).toBe("Running execute_shell…");
    const after = end(fold);
    expect(after.agentStatus).toBeNull();
    expect(after.status).toBe("ended");
  });

  test("belongs to its own conversation: another one on screen does not show it, and it comes back with its own", () => {
    let fold = running();
    const other = { ...fold.chat, ...loadedFields([user("other")], fold.run, "conv_b") };
    expect(other.agentStatus).toBeNull();
    fold = reduceEvent(other, fold.run, { type: "agent.status", label: "Running git_log…" }, ctx("conv_b"));
    expect(fold.chat.agentStatus).toBeNull();
    expect(loadedFields([], fold.run, "conv_a")).toMatchObject({ agentStatus: "Running git_log…", status: "running" });
    // Once the run has ended its hint does not come back.
    const ended = reduceEnd(fold.chat, fold.run, ctx("conv_b"));
    expect(loadedFields([], ended.run, "conv_a")).toMatchObject({ agentStatus: null, status: "idle" });
  });
});
