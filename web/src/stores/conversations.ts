// The page's view of the conversation store: the list of conversations
// (archived ones never listed), the active conversation and a readiness flag.
// Every action wraps one store command and keeps the list in step with its
// answer instead of reloading it; only the active id is kept across runs.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { DEFAULT_TITLE } from "../contract";
import { storeApi, type Conversation, type SearchHit, type StoredTurn } from "../ipc/store";
import type { Unfinished } from "./chatRun";
import { isStringOrNull, persistOptions } from "./persisted";

export type { Conversation, SearchHit, StoredTurn };

export type TurnRole = "user" | "assistant";

/** The title the native side gives a conversation created without one. */
export { DEFAULT_TITLE };
export const CONVERSATIONS_KEY = "vantel.conversations";

/** A turn waiting to be stored, under the id the screen shows it with. */
export interface UnsavedTurn {
  key: string;
  role: TurnRole;
  content: string;
  reasoning: string | null;
  metaJson: string | null;
  ts: number;
}

export interface ConversationsFields {
  list: Conversation[];
  activeId: string | null;
  ready: boolean;
  /**
   * Per conversation, the turns not stored yet, in the order they were made.
   * They are stored in that order, each once, by the next write that goes
   * through; nothing else writes a turn to a conversation ahead of them.
   */
  unsaved: Record<string, UnsavedTurn[]>;
}

export interface ConversationsState extends ConversationsFields {
  hydrate(): Promise<void>;
  /**
   * Creates a conversation and makes it active. `beforeActivate` runs just
   * before it becomes active, for a caller that must claim it first.
   */
  create(
    title?: string | null,
    workspacePath?: string | null,
    variant?: string | null,
    beforeActivate?: (fresh: Conversation) => void,
  ): Promise<Conversation>;
  activate(id: string): Promise<StoredTurn[]>;
  rename(id: string, title: string): Promise<void>;
  setPinned(id: string, pinned: boolean): Promise<void>;
  setWorkspacePath(id: string, path: string | null): Promise<void>;
  setSystemPrompt(id: string, text: string | null): Promise<void>;
  deleteTurn(turnId: string): Promise<string>;
  remove(id: string): Promise<void>;
  /** Forks at a turn; `preview` is that turn's text, the fork's last turn, shown until the store says otherwise. */
  fork(turnId: string, newTitle: string, preview?: string): Promise<Conversation>;
  search(query: string, limit?: number, caller?: string): Promise<SearchHit[]>;
  /** Stores a turn in the active conversation; null without one. */
  appendTurn(role: TurnRole, content: string, reasoning?: string | null, meta?: object | null): Promise<StoredTurn | null>;
  /**
   * Stores a turn in the named conversation, whichever is active: a run's
   * answer belongs to the conversation it was sent from.
   */
  appendTurnTo(
    conversationId: string,
    role: TurnRole,
    content: string,
    reasoning?: string | null,
    meta?: object | null,
    key?: string,
    onStored?: (key: string, stored: StoredTurn) => void,
  ): Promise<StoredTurn>;
  /**
   * Stores the conversation's unsaved turns in their order, each once,
   * calling `onStored` for each; rejects with the store's error at the first
   * that fails, which stays unsaved with those after it.
   */
  storeUnsaved(conversationId: string, onStored?: (key: string, stored: StoredTurn) => void): Promise<void>;
  /** Forgets unsaved turns the operator no longer wants stored. */
  dropUnsaved(conversationId: string, keys: string[]): void;
  /**
   * Replaces the meta of the turn queued under `key`: in the queue while it
   * waits, in the store once it is stored (after the writes queued before).
   * Answers the stored id, or null while the turn still waits.
   */
  annotateTurn(conversationId: string, key: string, meta: object | null): Promise<string | null>;
  /**
   * Rewrites the text, reasoning and meta of the turn queued under `key`, as
   * `annotateTurn` does its meta: in the queue while it waits, else in the
   * store after every write queued before. Answers the stored id, or null
   * while the turn still waits.
   */
  reviseTurn(conversationId: string, key: string, content: string, reasoning: string | null, meta: object | null): Promise<string | null>;
  /** Removes the turn queued under `key`: from the queue while it waits, else from the store after the writes before. */
  dropTurn(conversationId: string, key: string): Promise<void>;
  /** The stored id of the turn this page queued under `key`, once stored. */
  storedIdOf(key: string): string | null;
  formatAsMarkdown(id: string): Promise<string>;
}

/** Pinned first, then newest change first; ties keep their order (the sort is stable). */
export function sortConversations(list: Conversation[]): Conversation[] {
  return [...list].sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.updated_at - a.updated_at);
}

function patch(list: Conversation[], id: string, change: Partial<Conversation>): Conversation[] {
  return list.map((entry) => (entry.id === id ? { ...entry, ...change } : entry));
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local hours and minutes, two digits each. */
export function clockTime(ms: number): string {
  const date = new Date(ms);
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

/** The Markdown text of a conversation and its turns (in position order). */
export function conversationMarkdown(conversation: Conversation, turns: StoredTurn[]): string {
  const count = conversation.turn_count;
  const lines = [
    `# ${conversation.title}`,
    "",
    `*Created ${new Date(conversation.created_at).toLocaleString()}*  `,
    `*Updated ${new Date(conversation.updated_at).toLocaleString()}*  `,
    `*${count} turn${count === 1 ? "" : "s"}*`,
    "",
    "---",
    "",
  ];
  const ordered = [...turns].sort((a, b) => a.position - b.position).filter((turn) => !isRetried(turn.meta_json));
  ordered.forEach((turn, index) => {
    if (index > 0) lines.push("", "---", "");
    lines.push(`### ${turn.role === "user" ? "**You**" : "**DraxeLM**"} · ${clockTime(turn.ts)}`, "", turn.content);
    const mark = unfinishedNote(turn.meta_json);
    if (mark) lines.push("", `> *${mark}*`);
    if (turn.reasoning) {
      lines.push("", "<details><summary>reasoning</summary>", "", turn.reasoning, "", "</details>");
    }
  });
  return lines.join("\n");
}

/** The words of an answer's mark: how it did not finish. */
export function unfinishedLabel(mark: Unfinished): string {
  switch (mark.reason) {
    case "stopped":
      return "Stopped";
    case "failed":
      return mark.error ? `Engine failed: ${mark.error}` : "Ended before it finished";
    case "empty":
      return mark.error ? `No answer: ${mark.error}` : "No answer";
    case "interrupted":
      return "Interrupted";
  }
}

/** The mark's words read from a stored meta; null for a turn without one. */
export function unfinishedNote(metaJson: string | null): string | null {
  const mark = readUnfinished(metaJson);
  return mark ? unfinishedLabel(mark) : null;
}

/** A stored meta as an object; null for none, text that is not JSON, or JSON that is no object. */
function metaObject(metaJson: string | null | undefined): Record<string, unknown> | null {
  if (!metaJson) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(metaJson);
  } catch {
    return null;
  }
  return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
}

/**
 * The unfinished mark in a stored meta, checked; null when there is none or
 * it is damaged. An answer still marked as in progress was being stored as it
 * streamed when its page or the program went: it reads as interrupted.
 */
export function readUnfinished(metaJson: string | null | undefined): Unfinished | null {
  const meta = metaObject(metaJson);
  if (!meta) return null;
  const mark = meta.unfinished;
  if (mark && typeof mark === "object") {
    const { reason, error } = mark as { reason?: unknown; error?: unknown };
    if (reason === "stopped" || reason === "failed" || reason === "empty") {
      return typeof error === "string" && error ? { reason, error } : { reason };
    }
  }
  return meta.inProgress === true ? { reason: "interrupted" } : null;
}

/** The turn was asked or answered again by a Retry: the screen and the export show only the last attempt. */
export const isRetried = (metaJson: string | null | undefined) => metaObject(metaJson)?.retried === true;

const listConversations = () => storeApi.listConversations(false);

let unsavedKeys = 0;

export const createConversationsStore = (getStorage?: () => Storage | null) =>
  create<ConversationsState>()(
    persist(
      (set, get) => {
        // One chain of writes per conversation, so two flushes never store
        // the same turn, and the turns keep their order.
        const chains = new Map<string, Promise<void>>();
        // What each flushed turn was stored as, for the caller that queued it.
        const storedByKey = new Map<string, StoredTurn>();
        const waiting = new Set<string>();
        // The stored id of every turn stored under a key this page gave it,
        // for a change of its meta that comes after.
        const storedIds = new Map<string, string>();
        // Every key this page queued a turn under; any other key is a stored id.
        const queuedKeys = new Set<string>();

        /** Runs `task` after every write to the conversation issued before it, whether they failed or not. */
        const afterWrites = <T>(conversationId: string, task: () => Promise<T>): Promise<T> => {
          const previous = chains.get(conversationId) ?? Promise.resolve();
          const result = previous.catch(() => undefined).then(task);
          const done = result.then(
            () => undefined,
            () => undefined,
          );
          chains.set(conversationId, done);
          done.then(() => {
            if (chains.get(conversationId) === done) chains.delete(conversationId);
          });
          return result;
        };

        /** Changes the queued turn under `key`, answering whether it was still queued. */
        const changeQueued = (conversationId: string, key: string, change: Partial<UnsavedTurn>): boolean => {
          let queued = false;
          set((state) => {
            const queue = state.unsaved[conversationId];
            if (!queue?.some((turn) => turn.key === key)) return state;
            queued = true;
            return {
              unsaved: { ...state.unsaved, [conversationId]: queue.map((turn) => (turn.key === key ? { ...turn, ...change } : turn)) },
            };
          });
          return queued;
        };

        const storedIdOf = (key: string) => storedIds.get(key) ?? (queuedKeys.has(key) ? null : key);

        const flush = async (conversationId: string, onStored?: (key: string, stored: StoredTurn) => void) => {
          for (;;) {
            const next = get().unsaved[conversationId]?.[0];
            if (!next) return;
            const stored = await storeApi.appendTurn(conversationId, next.role, next.content, next.reasoning, next.metaJson);
            set((state) => {
              const rest = (state.unsaved[conversationId] ?? []).filter((turn) => turn.key !== next.key);
              const unsaved = { ...state.unsaved };
              if (rest.length) unsaved[conversationId] = rest;
              else delete unsaved[conversationId];
              const entry = state.list.find((c) => c.id === conversationId);
              if (!entry) return { unsaved };
              return {
                unsaved,
                list: sortConversations(
                  patch(state.list, conversationId, {
                    turn_count: entry.turn_count + 1,
                    preview: next.content,
                    updated_at: stored.ts,
                  }),
                ),
              };
            });
            if (waiting.has(next.key)) storedByKey.set(next.key, stored);
            if (typeof stored?.id === "string") storedIds.set(next.key, stored.id);
            onStored?.(next.key, stored);
          }
        };

        const storeUnsaved = (conversationId: string, onStored?: (key: string, stored: StoredTurn) => void) =>
          afterWrites(conversationId, () => flush(conversationId, onStored));

        const appendTo = async (
          conversationId: string,
          role: TurnRole,
          content: string,
          reasoning?: string | null,
          meta?: object | null,
          key?: string,
          onStored?: (key: string, stored: StoredTurn) => void,
        ) => {
          unsavedKeys += 1;
          const turnKey = key ?? `unsaved-${unsavedKeys}`;
          queuedKeys.add(turnKey);
          const turn: UnsavedTurn = {
            key: turnKey,
            role,
            content,
            reasoning: reasoning ?? null,
            metaJson: meta ? JSON.stringify(meta) : null,
            ts: Date.now(),
          };
          set((state) => ({
            unsaved: { ...state.unsaved, [conversationId]: [...(state.unsaved[conversationId] ?? []), turn] },
          }));
          waiting.add(turnKey);
          try {
            await storeUnsaved(conversationId, onStored);
            // A flush that was already going may have stored it.
            const stored = storedByKey.get(turnKey);
            if (!stored) throw "Not saved";
            return stored;
          } finally {
            waiting.delete(turnKey);
            storedByKey.delete(turnKey);
          }
        };

        return {
          list: [],
          activeId: null,
          ready: false,
          unsaved: {},

          async hydrate() {
            const list = await listConversations();
            let id = get().activeId;
            if (id === null || !list.some((c) => c.id === id)) {
              id = await storeApi.lastActive();
              if (id !== null && typeof id !== "string") id = null;
            }
            if (id !== null) {
              set({ list, activeId: id, ready: true });
              return;
            }
            const fresh = await storeApi.createConversation({ title: DEFAULT_TITLE });
            set({ list: [fresh, ...list], activeId: fresh.id, ready: true });
          },

          async create(title = null, workspacePath = null, variant = null, beforeActivate) {
            const fresh = await storeApi.createConversation({
              title: title ?? null,
              workspacePath: workspacePath ?? null,
              variant: variant ?? null,
            });
            beforeActivate?.(fresh);
            set((state) => ({ list: [fresh, ...state.list], activeId: fresh.id }));
            return fresh;
          },

          async activate(id) {
            set({ activeId: id });
            return storeApi.getTurns(id);
          },

          async rename(id, title) {
            await storeApi.renameConversation(id, title);
            set((state) => ({ list: patch(state.list, id, { title }) }));
          },

          async setPinned(id, pinned) {
            await storeApi.setPinned(id, pinned);
            set((state) => ({ list: patch(state.list, id, { pinned }) }));
          },

          async setWorkspacePath(id, path) {
            await storeApi.setWorkspace(id, path);
            set((state) => ({ list: patch(state.list, id, { workspace_path: path }) }));
          },

          async setSystemPrompt(id, text) {
            await storeApi.setSystemPrompt(id, text);
            set((state) => ({ list: patch(state.list, id, { system_prompt: text }) }));
          },

          async deleteTurn(turnId) {
            const conversationId = await storeApi.deleteTurn(turnId);
            const list = await listConversations();
            set({ list });
            return conversationId;
          },

          async remove(id) {
            await storeApi.deleteConversation(id);
            set((state) => {
              const list = state.list.filter((c) => c.id !== id);
              const activeId = state.activeId === id ? (list[0]?.id ?? null) : state.activeId;
              const unsaved = { ...state.unsaved };
              delete unsaved[id];
              return { list, activeId, unsaved };
            });
          },

          async fork(turnId, newTitle, preview) {
            const made = await storeApi.forkConversation(turnId, newTitle);
            const fresh = made.preview || !preview ? made : { ...made, preview };
            set((state) => ({ list: [fresh, ...state.list.filter((c) => c.id !== fresh.id)], activeId: fresh.id }));
            return fresh;
          },

          search(query, limit = 50, caller) {
            return storeApi.search(query, limit, caller);
          },

          async appendTurn(role, content, reasoning = null, meta = null) {
            const id = get().activeId;
            if (id === null) return null;
            return appendTo(id, role, content, reasoning, meta);
          },

          appendTurnTo: appendTo,
          storeUnsaved,

          dropUnsaved(conversationId, keys) {
            set((state) => {
              const rest = (state.unsaved[conversationId] ?? []).filter((turn) => !keys.includes(turn.key));
              const unsaved = { ...state.unsaved };
              if (rest.length) unsaved[conversationId] = rest;
              else delete unsaved[conversationId];
              return { unsaved };
            });
          },

          async annotateTurn(conversationId, key, meta) {
            const metaJson = meta ? JSON.stringify(meta) : null;
            changeQueued(conversationId, key, { metaJson });
            // A write of the turn may be under way with its old meta: the
            // change follows it.
            return afterWrites(conversationId, async () => {
              const id = storedIdOf(key);
              if (id === null) return null;
              await storeApi.setTurnMeta(id, metaJson);
              return id;
            });
          },

          async reviseTurn(conversationId, key, content, reasoning, meta) {
            const metaJson = meta ? JSON.stringify(meta) : null;
            changeQueued(conversationId, key, { content, reasoning, metaJson });
            return afterWrites(conversationId, async () => {
              const id = storedIdOf(key);
              if (id === null) return null;
              const ts = await storeApi.updateTurn(id, content, reasoning, metaJson);
              set((state) =>
                state.list.some((c) => c.id === conversationId)
                  ? { list: sortConversations(patch(state.list, conversationId, { preview: content, updated_at: ts })) }
                  : state,
              );
              return id;
            });
          },

          async dropTurn(conversationId, key) {
            set((state) => {
              const queue = state.unsaved[conversationId];
              if (!queue?.some((turn) => turn.key === key)) return state;
              const rest = queue.filter((turn) => turn.key !== key);
              const unsaved = { ...state.unsaved };
              if (rest.length) unsaved[conversationId] = rest;
              else delete unsaved[conversationId];
              return { unsaved };
            });
            // A write of it already under way stores it: it goes after.
            await afterWrites(conversationId, async () => {
              const id = storedIdOf(key);
              if (id === null) return;
              await storeApi.deleteTurn(id);
              storedIds.delete(key);
              set((state) => {
                const entry = state.list.find((c) => c.id === conversationId);
                return entry ? { list: patch(state.list, conversationId, { turn_count: Math.max(0, entry.turn_count - 1) }) } : state;
              });
            });
          },

          storedIdOf,

          async formatAsMarkdown(id) {
            const conversation = get().list.find((c) => c.id === id);
            if (!conversation) throw "Conversation not found";
            const turns = await storeApi.getTurns(id);
            return conversationMarkdown(conversation, turns);
          },
        };
      },
      persistOptions<ConversationsState, Pick<ConversationsFields, "activeId">>(
        CONVERSATIONS_KEY,
        { activeId: isStringOrNull },
        getStorage,
      ),
    ),
  );

export const useConversationsStore = createConversationsStore();

export type ConversationsApi = ReturnType<typeof createConversationsStore>;
