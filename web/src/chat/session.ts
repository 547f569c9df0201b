// The chat session's actions over its stores: reduce engine events, end a
// stream, store finished answers in the conversation their run was sent from,
// title a new conversation, and the operator's own edits of the turn list.
// Each action takes the stores it works on, so tests run it on fresh ones.
import type { StoreApi } from "zustand";
import {
  useChatStore,
  PROMPT_HISTORY_CAP,
  STORE_ERROR_CODE,
  type AttachmentSummary,
  type ChatState,
  type ChatTurn,
  type SurfacedError,
} from "../stores/chat";
import { useChatRunStore, type ChatRunState, type RunRecord } from "../stores/chatRun";
import { DEFAULT_TITLE, useConversationsStore, type ConversationsState, type StoredTurn } from "../stores/conversations";
import { engineEventType } from "../ipc/engineEvents";
import { errorText } from "../ipc/errors";
import { toast } from "../ui/toastStore";
import {
  answerMeta,
  appendCapped,
  loadedFields,
  markTurn,
  progressMeta,
  storedMetaOf,
  reduceEnd,
  reduceEvents,
  replaceTurnId,
  runInProgress,
  titleFrom,
  userTurn,
  type Fold,
  type NoteRequest,
  type ReduceContext,
  type StoreRequest,
} from "./reduce";
import { provisionalTurnId } from "./turnIds";

type Api<S> = Pick<StoreApi<S>, "getState" | "setState" | "subscribe">;

export interface ChatStores {
  chat: Api<ChatState>;
  run: Api<ChatRunState>;
  conversations: Api<ConversationsState>;
}

export const pageStores: ChatStores = {
  chat: useChatStore,
  run: useChatRunStore,
  conversations: useConversationsStore,
};

function context(stores: ChatStores, now: number): ReduceContext {
  return { now, nextTurnId: () => provisionalTurnId(now), shownId: stores.run.getState().shownId };
}

function apply(stores: ChatStores, fold: Fold): Promise<void> {
  // The run first: watchers of the chat status read the run's answer.
  if (fold.run !== stores.run.getState().run) stores.run.setState({ run: fold.run });
  stores.chat.setState(fold.chat);
  const notes = (fold.notes ?? []).map((note) => noteAnswer(stores, note));
  const writes = fold.stores.map((request) => storeAnswer(stores, request));
  followProgress(stores);
  return Promise.all([...writes, ...notes]).then(() => undefined);
}

/** How often, at most and at least, the answer of a streaming run is written again while it grows. */
export const PROGRESS_WRITE_MS = 2_000;

interface Progress {
  /** The key of the turn being written as it streams; null between runs. */
  key: string | null;
  /** When it was last written (or begun). */
  at: number;
  /** What was last written of the segment, to skip a write that changes nothing. */
  written: string | null;
  timer: ReturnType<typeof setTimeout> | null;
}

const progressOf = new WeakMap<ChatStores, Progress>();

/** The run whose open segment is stored as it streams, with its key; null when there is none. */
function streamedRun(stores: ChatStores): (RunRecord & { liveKey: string; conversationId: string }) | null {
  const run = stores.run.getState().run;
  if (!runInProgress(run) || !run.streaming || run.discarded || !run.liveKey || run.conversationId === null) return null;
  return run as RunRecord & { liveKey: string; conversationId: string };
}

const segmentText = (run: RunRecord) => JSON.stringify([run.segment.answer.trim(), run.segment.reasoning]);

/**
 * Keeps the stored copy of the streaming answer no more than two seconds
 * behind the screen: after a change, one write when two seconds have passed
 * since the last. The writes go on the conversation's line of store writes,
 * behind the begin and ahead of the answer's final write, and never hold the
 * stream: the fold has been applied before any is issued.
 */
function followProgress(stores: ChatStores): void {
  let progress = progressOf.get(stores);
  if (!progress) {
    progress = { key: null, at: 0, written: null, timer: null };
    progressOf.set(stores, progress);
  }
  const run = streamedRun(stores);
  const key = run?.liveKey ?? null;
  if (key !== progress.key) {
    if (progress.timer) clearTimeout(progress.timer);
    progress.timer = null;
    progress.key = key;
    progress.at = Date.now();
    progress.written = null;
  }
  if (!run || progress.timer || segmentText(run) === progress.written) return;
  const state = progress;
  state.timer = setTimeout(() => {
    state.timer = null;
    writeProgress(stores, state);
  }, Math.max(0, state.at + PROGRESS_WRITE_MS - Date.now()));
}

function writeProgress(stores: ChatStores, progress: Progress): void {
  const run = streamedRun(stores);
  // The segment closed or the run ended meanwhile: its own write follows.
  if (!run || run.liveKey !== progress.key) return;
  progress.at = Date.now();
  progress.written = segmentText(run);
  const { conversationId, liveKey } = run;
  stores.conversations
    .getState()
    .reviseTurn(conversationId, liveKey, run.segment.answer.trim(), run.segment.reasoning || null, progressMeta(run.planResponse))
    .catch((error: unknown) => {
      // A conversation deleted meanwhile took the turn with it.
      if (!stores.run.getState().run?.discarded) surfaceStoreFailure(stores, conversationId, error);
    });
  // What streamed while the write was made is written two seconds on.
  followProgress(stores);
}

const changesStatus = (payload: unknown) => {
  const type = engineEventType(payload);
  return type === "session.start" || type === "session.end";
};

/**
 * Reduces engine payloads, in order, in as few updates as keep every change of
 * the chat status visible: a batch is cut after each session start and end, so
 * a watcher of the status never misses a run that began and ended in one frame.
 */
export function pushEvents(stores: ChatStores, payloads: readonly unknown[], now = Date.now()): Promise<void> {
  const pending: Promise<void>[] = [];
  let start = 0;
  for (let i = 0; i < payloads.length; i += 1) {
    if (i === payloads.length - 1 || changesStatus(payloads[i])) {
      const batch = payloads.slice(start, i + 1);
      start = i + 1;
      pending.push(apply(stores, reduceEvents(stores.chat.getState(), stores.run.getState().run, batch, context(stores, now))));
    }
  }
  return Promise.all(pending).then(() => undefined);
}

export const pushEvent = (stores: ChatStores, payload: unknown, now = Date.now()) => pushEvents(stores, [payload], now);

/** The end of one stream; the returned promise settles when the answer has been stored (or not). */
export function endStream(stores: ChatStores, now = Date.now()): Promise<void> {
  return apply(stores, reduceEnd(stores.chat.getState(), stores.run.getState().run, context(stores, now)));
}

export { STORE_ERROR_CODE };

/**
 * Before its conversation is deleted: the run in progress there, if any, is
 * stopped and nothing more of it is stored or shown. Answers whether there was one.
 */
export function discardRunOf(stores: ChatStores, conversationId: string): boolean {
  const run = stores.run.getState().run;
  if (!runInProgress(run) || run.conversationId !== conversationId) return false;
  stores.run.setState({ run: { ...run, discarded: true, stopped: true } });
  return true;
}

/** The screen's turn takes its stored id and loses its unsaved mark. */
const onStored = (stores: ChatStores) => (key: string, stored: StoredTurn) => {
  if (stored && typeof stored.id === "string") replaceId(stores, key, stored.id);
};

/** Marks the conversation's turns that wait to be stored, where the screen shows them. */
function markUnsaved(stores: ChatStores, conversationId: string): void {
  const keys = new Set((stores.conversations.getState().unsaved[conversationId] ?? []).map((turn) => turn.key));
  stores.chat.setState((state) =>
    state.turns.some((turn) => keys.has(turn.id) && !turn.unsaved)
      ? { turns: state.turns.map((turn) => (keys.has(turn.id) && !turn.unsaved ? { ...turn, unsaved: true as const } : turn)) }
      : state,
  );
}

/**
 * Tells the operator that a store write failed: one pill per conversation,
 * its text the store's own, with a retry when there are turns to store.
 */
export function surfaceStoreFailure(stores: ChatStores, conversationId: string | null, error: unknown, now = Date.now()): void {
  const message = `Not saved: ${errorText(error)}`;
  stores.chat.setState((state) => {
    const same = (entry: SurfacedError) =>
      entry.code === STORE_ERROR_CODE && (entry.conversationId ?? null) === conversationId;
    const existing = state.errors.find(same);
    if (existing) {
      return { errors: state.errors.map((entry) => (entry === existing ? { ...entry, veil_message: message } : entry)) };
    }
    const last = state.errors.length ? state.errors[state.errors.length - 1].ts : -Infinity;
    const entry: SurfacedError = { code: STORE_ERROR_CODE, veil_message: message, recoverable: true, ts: Math.max(now, last + 1) };
    if (conversationId !== null) entry.conversationId = conversationId;
    return { errors: [...state.errors, entry] };
  });
}

function clearStoreFailure(stores: ChatStores, conversationId: string): void {
  stores.chat.setState((state) =>
    state.errors.some((entry) => entry.code === STORE_ERROR_CODE && entry.conversationId === conversationId)
      ? { errors: state.errors.filter((entry) => !(entry.code === STORE_ERROR_CODE && entry.conversationId === conversationId)) }
      : state,
  );
}

/**
 * Stores one turn of a conversation, behind any of its turns still unsaved.
 * A failure is shown at once (the pill, the turn's mark) and the turn waits
 * for the next write or a retry; the answer is then null.
 */
export async function saveTurn(
  stores: ChatStores,
  conversationId: string,
  role: "user" | "assistant",
  content: string,
  reasoning: string | null,
  meta: object | null,
  key?: string,
): Promise<StoredTurn | null> {
  try {
    const stored = await stores.conversations
      .getState()
      .appendTurnTo(conversationId, role, content, reasoning, meta, key, onStored(stores));
    clearStoreFailure(stores, conversationId);
    return stored;
  } catch (error) {
    markUnsaved(stores, conversationId);
    surfaceStoreFailure(stores, conversationId, error);
    return null;
  }
}

/** Stores the conversation's unsaved turns (the store pill's retry); answers whether all went through. */
export async function storeUnsavedTurns(stores: ChatStores, conversationId: string): Promise<boolean> {
  let answerStored = false;
  const replace = onStored(stores);
  try {
    await stores.conversations.getState().storeUnsaved(conversationId, (key, stored) => {
      replace(key, stored);
      if (stored?.role === "assistant") answerStored = true;
    });
    clearStoreFailure(stores, conversationId);
  } catch (error) {
    markUnsaved(stores, conversationId);
    surfaceStoreFailure(stores, conversationId, error);
    return false;
  }
  // A conversation whose first answer waited is titled now, as it would have been then.
  if (answerStored) await autoTitle(stores, conversationId, null);
  return true;
}

/** Stores one answer; a failure is shown and the answer waits to be stored. */
async function storeAnswer(stores: ChatStores, request: StoreRequest): Promise<void> {
  const conversationId = request.conversationId ?? stores.conversations.getState().activeId;
  if (conversationId === null) return;
  const key = request.provisionalId ?? undefined;
  const write = request.write ?? "append";
  if (write === "begin") {
    await saveTurn(stores, conversationId, "assistant", request.content, request.reasoning ?? null, progressMeta(request.planResponse), key);
    return;
  }
  if (write === "drop") {
    if (key === undefined) return;
    try {
      await stores.conversations.getState().dropTurn(conversationId, key);
    } catch (error) {
      surfaceStoreFailure(stores, conversationId, error);
    }
    return;
  }
  const meta = answerMeta(request.planResponse, request.unfinished);
  if (write === "revise" && key !== undefined) {
    try {
      const storedId = await stores.conversations
        .getState()
        .reviseTurn(conversationId, key, request.content, request.reasoning ?? null, meta);
      // Still waiting to be stored: it goes whole with the store's retry.
      if (storedId === null) {
        markUnsaved(stores, conversationId);
        return;
      }
      replaceId(stores, key, storedId);
      clearStoreFailure(stores, conversationId);
    } catch (error) {
      surfaceStoreFailure(stores, conversationId, error);
      return;
    }
    await autoTitle(stores, conversationId, request.titleSource);
    return;
  }
  const stored = await saveTurn(stores, conversationId, "assistant", request.content, request.reasoning ?? null, meta, key);
  if (!stored) return;
  await autoTitle(stores, conversationId, request.titleSource);
}

/**
 * Marks the turns a Retry took off the screen as retried in the store, so a
 * later load shows the exchange once, as the screen did; a turn that never
 * reached the store is left alone.
 */
export async function markRetried(stores: ChatStores, conversationId: string, turns: readonly ChatTurn[]): Promise<void> {
  await Promise.all(
    turns.map(async (turn) => {
      try {
        await stores.conversations.getState().annotateTurn(conversationId, turn.id, { ...storedMetaOf(turn), retried: true });
      } catch (error) {
        surfaceStoreFailure(stores, conversationId, error);
      }
    }),
  );
}

/**
 * Changes the mark of an answer already stored or waiting to be: on screen
 * (under its provisional or its stored id) and in the store. A failure is
 * shown like any failed store write.
 */
async function noteAnswer(stores: ChatStores, note: NoteRequest): Promise<void> {
  const mark = (id: string) => stores.chat.setState((state) => {
    const turns = markTurn(state.turns, id, note.unfinished);
    return turns === state.turns ? state : { turns };
  });
  mark(note.key);
  try {
    const storedId = await stores.conversations
      .getState()
      .annotateTurn(note.conversationId, note.key, answerMeta(note.planResponse, note.unfinished));
    if (storedId) mark(storedId);
  } catch (error) {
    surfaceStoreFailure(stores, note.conversationId, error);
  }
}

/**
 * Titles a conversation that still carries the default title from its first
 * user message: the one noted when its run was sent, else the first user turn
 * on screen when the screen shows that conversation.
 */
export async function autoTitle(stores: ChatStores, conversationId: string, titleSource: string | null): Promise<void> {
  const { list } = stores.conversations.getState();
  const entry = list.find((conversation) => conversation.id === conversationId);
  if (!entry || entry.title !== DEFAULT_TITLE) return;
  let source = titleSource;
  if (source === null && stores.run.getState().shownId === conversationId) {
    source = stores.chat.getState().turns.find((turn) => turn.role === "user")?.content ?? null;
  }
  if (source === null) return;
  const title = titleFrom(source);
  if (!title) return;
  try {
    await stores.conversations.getState().rename(conversationId, title);
  } catch (error) {
    // The next stored answer tries again; the operator knows meanwhile.
    toast.error(`Rename failed: ${errorText(error)}`);
  }
}

/** Shows the operator's turn at once and notes the text in the prompt history; returns its provisional id. */
export function addUserTurn(
  stores: ChatStores,
  text: string,
  summaries: AttachmentSummary[],
  planPrompt: boolean,
  now = Date.now(),
): string {
  const turn = userTurn(provisionalTurnId(now), text, summaries, planPrompt, now);
  stores.chat.setState((state) => ({
    turns: [...state.turns, turn],
    promptHistory: appendCapped(state.promptHistory, text, PROMPT_HISTORY_CAP),
  }));
  return turn.id;
}

/** Shows a conversation's turns, clearing the live state (unless its own run is still streaming). */
export function loadTurns(stores: ChatStores, conversationId: string | null, loaded: ChatTurn[]): void {
  stores.run.setState({ shownId: conversationId });
  // The answer its own run is streaming is stored as it grows; it comes back
  // live, not as a stored turn.
  const run = stores.run.getState().run;
  const live = run?.streaming && run.conversationId === conversationId ? (run.liveKey ?? null) : null;
  const liveId = live === null ? null : stores.conversations.getState().storedIdOf(live);
  const turns = liveId === null ? loaded : loaded.filter((turn) => turn.id !== liveId);
  // Turns still waiting to be stored follow the stored ones, as they were sent.
  const waiting = conversationId === null ? [] : (stores.conversations.getState().unsaved[conversationId] ?? []);
  const shown = new Set(turns.map((turn) => turn.id));
  const pending: ChatTurn[] = waiting
    .filter((turn) => !shown.has(turn.key) && turn.key !== live)
    .map((turn) => ({
      id: turn.key,
      role: turn.role,
      content: turn.content,
      ...(turn.reasoning ? { reasoning: turn.reasoning } : {}),
      tools: [],
      timestamp: turn.ts,
      unsaved: true as const,
    }));
  const all = pending.length ? [...turns, ...pending] : turns;
  stores.chat.setState(loadedFields(all, stores.run.getState().run, conversationId));
}

export function replaceId(stores: ChatStores, provisionalId: string, storedId: string): void {
  stores.chat.setState((state) => {
    const turns = replaceTurnId(state.turns, provisionalId, storedId);
    return turns === state.turns ? state : { turns };
  });
}

export function removeTurn(stores: ChatStores, id: string): void {
  stores.chat.setState((state) => ({ turns: state.turns.filter((turn) => turn.id !== id) }));
}

export function setVariant(stores: ChatStores, variant: string, now = Date.now()): void {
  stores.chat.setState((state) => ({
    variant,
    swapToast: state.variant !== null ? { from: state.variant, to: variant, reason: "operator switch", ts: now } : null,
  }));
}

export function dismissToast(stores: ChatStores): void {
  stores.chat.setState({ swapToast: null });
}

export function dismissError(stores: ChatStores, ts: number): void {
  stores.chat.setState((state) => ({ errors: state.errors.filter((error) => error.ts !== ts) }));
}
