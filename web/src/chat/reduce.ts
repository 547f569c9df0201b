// The chat session's event reduction as pure functions. Each engine event is
// folded into two things: the chat state on screen (`ChatFields`) and the
// record of the run it belongs to (`RunRecord`), which remembers the
// conversation the run was sent from and the answer segment still open. The
// fold also lists the turns to store, so the caller can do the storing; nothing
// here talks to the native side.
import {
  CACHE_PULSE_CAP,
  EVENT_LOG_CAP,
  STORE_ERROR_CODE,
  TPS_HISTORY_CAP,
  type ChatFields,
  type ChatTurn,
  type SurfacedError,
  type ToolInvocation,
} from "../stores/chat";
import { readEngineEvent, unhandledEvent, type EngineEvent, type EngineEventOf } from "../ipc/engineEvents";
import type { RunRecord, Segment, Unfinished } from "../stores/chatRun";
import { hasText } from "./text";

export type { RunRecord, Segment, Unfinished };

/** The code of the notice that the engine could not start and the dry run answers instead. */
export const FALLBACK_CODE = "OSTREL_UNAVAILABLE";

/** Pills that say nothing about how the run's answer went. */
const NOT_RUN_FAILURES: readonly string[] = [FALLBACK_CODE, STORE_ERROR_CODE];

/**
 * How a store request writes its turn: "append" stores a new turn; "begin"
 * stores the open segment of a run as it starts streaming, marked as in
 * progress, under the key its turn will have; "revise" writes the turn begun
 * under that key again, whole; "drop" removes it, the run having ended with
 * nothing to keep in it.
 */
export type StoreWrite = "append" | "begin" | "revise" | "drop";

/** A turn the caller should store, and the turn on screen that waits for its stored id. */
export interface StoreRequest {
  /** Absent: "append". */
  write?: StoreWrite;
  conversationId: string | null;
  content: string;
  reasoning: string | null;
  planResponse: boolean;
  provisionalId: string | null;
  titleSource: string | null;
  /** The answer did not finish: the mark stored with it. */
  unfinished?: Unfinished | null;
}

/** A stored (or still waiting) answer whose mark changes: an error that came after its run's end. */
export interface NoteRequest {
  conversationId: string;
  key: string;
  unfinished: Unfinished;
  planResponse: boolean;
}

export interface ReduceContext {
  now: number;
  nextTurnId: () => string;
  /** The conversation whose turns are on screen. */
  shownId: string | null;
}

export interface Fold {
  chat: ChatFields;
  run: RunRecord | null;
  stores: StoreRequest[];
  notes?: NoteRequest[];
}

export const emptySegment = (): Segment => ({ answer: "", reasoning: "", tools: [] });

export function newRun(conversationId: string | null, titleSource: string | null, planResponse: boolean): RunRecord {
  return {
    conversationId,
    titleSource,
    planResponse,
    streaming: false,
    segment: emptySegment(),
    lastAnswer: "",
    keepErrors: [],
    open: true,
  };
}

/** A run in progress: no other send starts until it ends. */
export const runInProgress = (run: RunRecord | null): run is RunRecord => !!run && run.open === true;

/**
 * How an answer that ended went: null when it finished with text, else why
 * not. A stop says so even when the engine then failed; no text at all is no
 * answer, whatever else happened.
 */
export function unfinishedOf(run: RunRecord, answered: boolean): Unfinished | null {
  if (run.finished && answered) return null;
  if (run.stopped) return { reason: "stopped" };
  const error = run.failure ? { error: run.failure } : {};
  return { reason: answered ? "failed" : "empty", ...error };
}

/** The meta stored with an answer; null when nothing applies. */
export function answerMeta(planResponse: boolean, unfinished: Unfinished | null | undefined): object | null {
  const meta: { planResponse?: true; unfinished?: Unfinished } = {};
  if (planResponse) meta.planResponse = true;
  if (unfinished) meta.unfinished = unfinished;
  return Object.keys(meta).length ? meta : null;
}

/** The meta of an answer stored while it streams: as `answerMeta`, marked as in progress. */
export function progressMeta(planResponse: boolean): object {
  return planResponse ? { planResponse: true, inProgress: true } : { inProgress: true };
}

/** The meta a turn on screen was stored with (its attachments, plan marks and unfinished mark); null when none applies. */
export function storedMetaOf(turn: ChatTurn): Record<string, unknown> | null {
  const meta: Record<string, unknown> = {};
  if (turn.attachments?.length) meta.attachments = turn.attachments;
  if (turn.planPrompt) meta.planPrompt = true;
  if (turn.planResponse) meta.planResponse = true;
  if (turn.unfinished && turn.unfinished.reason !== "interrupted") meta.unfinished = turn.unfinished;
  return Object.keys(meta).length ? meta : null;
}

export function appendCapped<T>(list: readonly T[], item: T, cap: number): T[] {
  return list.length >= cap ? [...list.slice(list.length - (cap - 1)), item] : [...list, item];
}

/** The list followed by the items, keeping only the newest `cap` entries. */
export function appendManyCapped<T>(list: readonly T[], items: readonly T[], cap: number): T[] {
  const all = list.length + items.length;
  if (all <= cap) return [...list, ...items];
  if (items.length >= cap) return items.slice(items.length - cap);
  return [...list.slice(all - cap), ...items];
}

/** True when the nearest user turn, walking back from the last, was a plan prompt. */
export function answersPlanPrompt(turns: readonly ChatTurn[]): boolean {
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    if (turns[i].role === "user") return turns[i].planPrompt === true;
  }
  return false;
}

/**
 * The largest reading of each telemetry figure the HUD takes as true. A figure
 * beyond it, not finite or below 0 comes from a broken engine or link: shown,
 * it would hold the HUD's spring far away for seconds, or print as a string
 * wider than the strip.
 */
export const TELEMETRY_LIMITS = { tokensPerSec: 1e7, ttftMs: 1e7, costUsd: 1e6 } as const;

/** The reading when it is a sane number up to the limit, else null (skipped for this tick). */
export function saneReading(value: unknown, limit: number): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= limit ? value : null;
}

function assistantTurn(
  ctx: ReduceContext,
  answer: string,
  reasoning: string,
  tools: ToolInvocation[],
  planResponse: boolean,
  id: string | null = null,
): ChatTurn {
  const turn: ChatTurn = { id: id ?? ctx.nextTurnId(), role: "assistant", content: answer, tools, timestamp: ctx.now, live: true };
  if (reasoning) turn.reasoning = reasoning;
  if (planResponse) turn.planResponse = true;
  return turn;
}

type ToolEvent = EngineEventOf<"tool.invoke" | "tool.progress" | "tool.result">;

/** The tool-card kinds, applied alike to the cards on screen and the run's own. */
export function applyToolEvent(tools: ToolInvocation[], event: ToolEvent): ToolInvocation[] {
  switch (event.type) {
    case "tool.invoke":
      return [...tools, { tool_id: event.tool_id, name: event.name, args: event.args, status: "running" }];
    case "tool.progress":
      return tools.some((card) => card.tool_id === event.tool_id)
        ? tools.map((card) => (card.tool_id === event.tool_id ? { ...card, message: event.message, fraction: event.fraction } : card))
        : tools;
    case "tool.result":
      return tools.some((card) => card.tool_id === event.tool_id)
        ? tools.map((card) =>
            card.tool_id === event.tool_id
              ? {
                  ...card,
                  status: event.status === "fail" ? "errored" : "complete",
                  result: event.result,
                  duration_ms: event.duration_ms,
                }
              : card,
          )
        : tools;
  }
}

function segmentStore(run: RunRecord, provisionalId: string | null): StoreRequest | null {
  const answer = run.segment.answer.trim();
  if (!answer || run.discarded) return null;
  return {
    ...(run.liveKey ? { write: "revise" as const } : {}),
    conversationId: run.conversationId,
    content: answer,
    reasoning: run.segment.reasoning || null,
    planResponse: run.planResponse,
    provisionalId,
    titleSource: run.titleSource,
  };
}

/**
 * The run with its open segment stored under a key of its own, marked as in
 * progress, unless it is already or its answers are not stored.
 */
function beginSegment(run: RunRecord, ctx: ReduceContext, stores: StoreRequest[]): RunRecord {
  if (run.liveKey || run.discarded || run.conversationId === null || !run.open) return run;
  const key = ctx.nextTurnId();
  stores.push({
    write: "begin",
    conversationId: run.conversationId,
    content: run.segment.answer.trim(),
    reasoning: run.segment.reasoning || null,
    planResponse: run.planResponse,
    provisionalId: key,
    titleSource: run.titleSource,
  });
  return { ...run, liveKey: key };
}

/**
 * Folds one event, without the event log (see `reduceEvent`). `chat` is
 * updated in place of a copy the caller owns; `run` likewise.
 */
function applyKind(
  chat: ChatFields,
  run: RunRecord | null,
  event: EngineEvent,
  ctx: ReduceContext,
  stores: StoreRequest[],
  notes: NoteRequest[],
): RunRecord | null {
  // Without a run record (a run the page did not start, or one outliving a
  // reload) everything lands on screen and in the active conversation.
  const onScreen = run === null || (run.conversationId === ctx.shownId && !run.discarded);
  switch (event.type) {
    case "session.start": {
      const keep = run?.keepErrors ?? [];
      chat.variant = event.variant;
      chat.swapToast = null;
      chat.liveAnswer = "";
      chat.liveReasoning = "";
      chat.status = "running";
      chat.tools = [];
      chat.cachePulses = [];
      // A store failure is about turns still waiting to be stored, not about
      // the run before, so its pill outlives the new run's start.
      chat.errors = chat.errors.filter((error) => keep.includes(error.ts) || error.code === STORE_ERROR_CODE);
      chat.tpsHistory = [];
      if (!run) return run;
      // The answer is stored from the start, marked as in progress, so that a
      // crash of the program or of the page keeps the question answered by
      // what had streamed.
      return beginSegment({ ...run, streaming: true, segment: emptySegment(), keepErrors: [] }, ctx, stores);
    }
    case "variant.swap": {
      chat.swapToast = { from: event.from_variant, to: event.to_variant, reason: event.reason, ts: ctx.now };
      chat.variant = event.to_variant;
      return run;
    }
    case "thinking.delta": {
      const chunk = event.text_chunk;
      if (!chunk) return run;
      if (onScreen) chat.liveReasoning += chunk;
      return run && { ...run, segment: { ...run.segment, reasoning: run.segment.reasoning + chunk } };
    }
    case "answer.delta": {
      const chunk = event.text_chunk;
      if (!chunk) return run;
      if (onScreen) chat.liveAnswer += chunk;
      if (!run) return run;
      const grown = { ...run, segment: { ...run.segment, answer: run.segment.answer + chunk } };
      // A segment after a closed one is stored once it has answer text.
      return run.streaming && hasText(chunk) ? beginSegment(grown, ctx, stores) : grown;
    }
    case "answer.boundary": {
      let provisionalId: string | null = null;
      // The segment's stored turn, begun as it streamed, is the one it becomes.
      const begun = run && !run.discarded && hasText(run.segment.answer) ? (run.liveKey ?? null) : null;
      if (onScreen && (hasText(chat.liveAnswer) || hasText(chat.liveReasoning))) {
        const planResponse = run ? run.planResponse : answersPlanPrompt(chat.turns);
        const turn = assistantTurn(ctx, chat.liveAnswer, chat.liveReasoning, chat.tools, planResponse, begun);
        provisionalId = turn.id;
        chat.turns = [...chat.turns, turn];
      }
      if (onScreen) {
        chat.liveAnswer = "";
        chat.liveReasoning = "";
        chat.tools = [];
      }
      if (!run) return run;
      // A closed segment is stored as soon as it closes, so a reload shows
      // what the operator saw and the engine gets it back next time.
      const request = segmentStore(run, provisionalId ?? begun ?? ctx.nextTurnId());
      if (request) stores.push(request);
      const closed: RunRecord = {
        ...run,
        segment: emptySegment(),
        lastAnswer: hasText(run.segment.answer) ? run.segment.answer : run.lastAnswer,
        liveKey: request ? null : (run.liveKey ?? null),
      };
      return request && request.provisionalId
        ? { ...closed, answered: true, last: { key: request.provisionalId, unfinished: null } }
        : closed;
    }
    case "agent.status": {
      // The hint belongs to its run's conversation: another one on screen
      // does not show it, and it comes back with its own (see loadedFields).
      const hint = event.label;
      if (onScreen) chat.agentStatus = hint;
      return run && { ...run, hint };
    }
    case "tool.invoke":
    case "tool.progress":
    case "tool.result":
      if (onScreen) chat.tools = applyToolEvent(chat.tools, event);
      return run && { ...run, segment: { ...run.segment, tools: applyToolEvent(run.segment.tools, event) } };
    case "cache.hit":
      chat.cachePulses = appendCapped(chat.cachePulses, ctx.now, CACHE_PULSE_CAP);
      return run;
    case "telemetry.tick": {
      // A figure that is absent reads 0; one that is not sane is skipped for
      // this tick, so the HUD keeps the last good one and the next good tick
      // shows as usual.
      const tps = saneReading(event.tokens_per_sec, TELEMETRY_LIMITS.tokensPerSec);
      const ttft = saneReading(event.ttft_ms, TELEMETRY_LIMITS.ttftMs);
      const cost = saneReading(event.cost_usd, TELEMETRY_LIMITS.costUsd);
      if (tps !== null) {
        chat.tokensPerSec = tps;
        chat.tpsHistory = appendCapped(chat.tpsHistory, tps, TPS_HISTORY_CAP);
      }
      if (ttft !== null) chat.ttftMs = ttft;
      if (cost !== null) chat.costUsd = cost;
      return run;
    }
    case "error.surface": {
      // The stamp is the entry's identity (its pill's key, its dismissal):
      // errors reduced in the same millisecond, or folded in the same frame,
      // get stamps one apart instead of sharing one.
      const last = chat.errors.length ? chat.errors[chat.errors.length - 1].ts : -Infinity;
      // The same error again (same code and text) adds no pill: the one
      // shown counts it and becomes the newest.
      const same = chat.errors.find((entry) => entry.code === event.code && entry.veil_message === event.veil_message);
      if (same) {
        const again: SurfacedError = { ...same, recoverable: event.recoverable, count: (same.count ?? 1) + 1 };
        chat.errors = [...chat.errors.filter((entry) => entry !== same), again];
        return run;
      }
      const error: SurfacedError = {
        code: event.code,
        veil_message: event.veil_message,
        recoverable: event.recoverable,
        ts: Math.max(ctx.now, last + 1),
      };
      chat.errors = [...chat.errors, error];
      if (!run || run.discarded || NOT_RUN_FAILURES.includes(event.code)) return run;
      if (run.open) return { ...run, failure: run.failure ?? event.veil_message };
      // The engine's exit code comes after its output has ended: an answer
      // already marked as unfinished takes the error as its reason.
      const mark = run.last?.unfinished;
      if (!run.last || !mark || mark.reason === "stopped" || mark.error || run.conversationId === null) return run;
      const unfinished: Unfinished = { ...mark, error: event.veil_message };
      notes.push({ conversationId: run.conversationId, key: run.last.key, unfinished, planResponse: run.planResponse });
      return { ...run, last: { key: run.last.key, unfinished } };
    }
    case "session.end":
      chat.status = "ended";
      chat.agentStatus = null;
      return run && { ...run, streaming: false, hint: null, finished: true };
    case "thinking.begin":
    case "thinking.end":
    case "memory.touch":
      // Kept in the log, for the views that read it; nothing else follows from it.
      return run;
    default:
      return unhandledEvent(event);
  }
}

/**
 * Folds a batch of payloads in order, as if each had been reduced on its own,
 * into one new state. Null payloads are dropped; every other payload enters the
 * event log as it came, and those that read as no known event change nothing else.
 */
export function reduceEvents(chat: ChatFields, run: RunRecord | null, payloads: readonly unknown[], ctx: ReduceContext): Fold {
  const next: ChatFields = { ...chat };
  const stores: StoreRequest[] = [];
  const notes: NoteRequest[] = [];
  const logged: unknown[] = [];
  let record = run;
  for (const payload of payloads) {
    if (payload === null || payload === undefined) continue;
    logged.push(payload);
    const event = readEngineEvent(payload);
    if (event.type !== null) record = applyKind(next, record, event, ctx, stores, notes);
  }
  if (logged.length) next.events = appendManyCapped(chat.events, logged, EVENT_LOG_CAP);
  return { chat: next, run: record, stores, notes };
}

export function reduceEvent(chat: ChatFields, run: RunRecord | null, payload: unknown, ctx: ReduceContext): Fold {
  return reduceEvents(chat, run, [payload], ctx);
}

/**
 * The end of one stream ("vrem://eof"): the running turn becomes a finished
 * turn, a status still "running" becomes "ended", and the answer still open is
 * to be stored (trimmed) when it holds more than white space.
 */
export function reduceEnd(chat: ChatFields, run: RunRecord | null, ctx: ReduceContext): Fold {
  const next: ChatFields = { ...chat };
  const onScreen = run === null || (run.conversationId === ctx.shownId && !run.discarded);
  const planResponse = run ? run.planResponse : answersPlanPrompt(chat.turns);
  // The end of the run in progress says how its answer went; a later end
  // (the one after an exit error) ends nothing more.
  const ending = runInProgress(run) && !run.discarded;
  const finalText = !!run && hasText(run.segment.answer);
  const unfinished = ending ? unfinishedOf(run, run.answered === true || finalText) : null;
  // The turn stored as the open segment streamed: the answer's end writes it
  // whole, or removes it when nothing of the segment is kept.
  const liveKey = run && !run.discarded ? (run.liveKey ?? null) : null;
  const keepsLive = liveKey !== null && (finalText || (!!unfinished && !run?.answered));
  let provisionalId: string | null = null;
  if (onScreen && (chat.liveAnswer || chat.liveReasoning || (unfinished && !run?.answered))) {
    const turn = assistantTurn(ctx, chat.liveAnswer, chat.liveReasoning, [...chat.tools], planResponse, keepsLive ? liveKey : null);
    if (unfinished) turn.unfinished = unfinished;
    provisionalId = turn.id;
    next.turns = [...chat.turns, turn];
    next.liveAnswer = "";
    next.liveReasoning = "";
    next.tools = [];
  }
  if (next.status === "running") next.status = "ended";
  // The run's hint ends with its stream, whether or not a session end came
  // before it (a stopped or failed engine sends none).
  next.agentStatus = null;
  const stores: StoreRequest[] = [];
  const notes: NoteRequest[] = [];
  if (run) {
    let last = run.last ?? null;
    const request = segmentStore(run, provisionalId ?? (keepsLive ? liveKey : null) ?? ctx.nextTurnId());
    if (request) {
      request.unfinished = unfinished;
      stores.push(request);
      last = { key: request.provisionalId!, unfinished };
    } else if (unfinished && run.conversationId !== null) {
      if (run.answered && run.last) {
        // The last closed segment was the answer's end: it carries the mark.
        notes.push({ conversationId: run.conversationId, key: run.last.key, unfinished, planResponse });
        next.turns = markTurn(next.turns, run.last.key, unfinished);
        last = { key: run.last.key, unfinished };
      } else {
        // No text came at all: the question is answered by the mark alone.
        const key = provisionalId ?? liveKey ?? ctx.nextTurnId();
        stores.push({
          ...(liveKey ? { write: "revise" as const } : {}),
          conversationId: run.conversationId,
          content: "",
          reasoning: run.segment.reasoning || null,
          planResponse,
          provisionalId: key,
          titleSource: run.titleSource,
          unfinished,
        });
        last = { key, unfinished };
      }
    }
    if (liveKey !== null && !keepsLive) {
      stores.push({
        write: "drop",
        conversationId: run.conversationId,
        content: "",
        reasoning: null,
        planResponse,
        provisionalId: liveKey,
        titleSource: run.titleSource,
      });
    }
    const lastAnswer = hasText(run.segment.answer) ? run.segment.answer : run.lastAnswer;
    const ended: RunRecord = {
      ...run,
      streaming: false,
      segment: emptySegment(),
      lastAnswer,
      hint: null,
      open: false,
      last,
      liveKey: null,
    };
    return { chat: next, run: ended, stores, notes };
  }
  const answer = chat.liveAnswer.trim();
  if (answer) {
    stores.push({
      conversationId: null,
      content: answer,
      reasoning: chat.liveReasoning || null,
      planResponse,
      provisionalId,
      titleSource: null,
    });
  }
  return { chat: next, run, stores };
}

/** The turns with the mark on the one shown under `key`. */
export function markTurn(turns: ChatTurn[], key: string, unfinished: Unfinished): ChatTurn[] {
  return turns.some((turn) => turn.id === key)
    ? turns.map((turn) => (turn.id === key ? { ...turn, unfinished } : turn))
    : turns;
}

/** The user turn the page shows at once when the operator sends. */
export function userTurn(
  id: string,
  text: string,
  summaries: ChatTurn["attachments"],
  planPrompt: boolean,
  now: number,
): ChatTurn {
  const turn: ChatTurn = { id, role: "user", content: text, tools: [], timestamp: now, live: true };
  if (summaries && summaries.length) turn.attachments = summaries;
  if (planPrompt) turn.planPrompt = true;
  return turn;
}

/**
 * The chat fields when a conversation becomes the one on screen. When the run
 * still streaming belongs to it, its open segment comes back with it, so the
 * operator who switched away and back sees the run go on.
 */
export function loadedFields(turns: ChatTurn[], run: RunRecord | null, conversationId: string | null): Partial<ChatFields> {
  const resumes = !!run && run.streaming && run.conversationId !== null && run.conversationId === conversationId;
  return {
    turns,
    events: [],
    tools: resumes ? run.segment.tools : [],
    errors: [],
    liveAnswer: resumes ? run.segment.answer : "",
    liveReasoning: resumes ? run.segment.reasoning : "",
    agentStatus: resumes ? (run.hint ?? null) : null,
    status: resumes ? "running" : "idle",
  };
}

/** Puts the stored id in place of the provisional one it was made for. */
export function replaceTurnId(turns: ChatTurn[], provisionalId: string, storedId: string): ChatTurn[] {
  return turns.some((turn) => turn.id === provisionalId)
    ? turns.map((turn) => {
        if (turn.id !== provisionalId) return turn;
        const { unsaved: _stored, ...rest } = turn;
        return { ...rest, id: storedId };
      })
    : turns;
}

/** The title made from a conversation's first user message. */
export function titleFrom(text: string): string {
  const flat = text.replace(/\s+/g, " ").trim();
  const cut = flat.slice(0, 46);
  // A cut between the halves of a surrogate pair would leave half a
  // character, which the store cannot hold as text: cut before the pair.
  const last = cut.charCodeAt(cut.length - 1);
  return cut.length === 46 && flat.length > 46 && last >= 0xd800 && last <= 0xdbff ? cut.slice(0, 45) : cut;
}

/** Collapses white space and cuts to 140 units, for a desktop notification. */
export function notificationText(text: string): string {
  return text.replace(/\s+/g, " ").slice(0, 140);
}
