// The page's view of the conversation store: the list of conversations
// (archived ones never listed), the active conversation and a readiness flag.
// Every action wraps one store command and keeps the list in step with its
// answer instead of reloading it; only the active id is kept across runs.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { storeApi, type Conversation, type SearchHit, type StoredTurn } from "../ipc/store";
import { isStringOrNull, persistOptions } from "./persisted";

export type { Conversation, SearchHit, StoredTurn };

export type TurnRole = "user" | "assistant";

export const DEFAULT_TITLE = "New conversation";
export const CONVERSATIONS_KEY = "vantel.conversations";

export interface ConversationsFields {
  list: Conversation[];
  activeId: string | null;
  ready: boolean;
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
  fork(turnId: string, newTitle: string): Promise<Conversation>;
  search(query: string, limit?: number): Promise<SearchHit[]>;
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
  ): Promise<StoredTurn>;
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
  const ordered = [...turns].sort((a, b) => a.position - b.position);
  ordered.forEach((turn, index) => {
    if (index > 0) lines.push("", "---", "");
    lines.push(`### ${turn.role === "user" ? "**You**" : "**DraxeLM**"} · ${clockTime(turn.ts)}`, "", turn.content);
    if (turn.reasoning) {
      lines.push("", "<details><summary>reasoning</summary>", "", turn.reasoning, "", "</details>");
    }
  });
  return lines.join("\n");
}

const listConversations = () => storeApi.listConversations(false);

export const createConversationsStore = (getStorage?: () => Storage | null) =>
  create<ConversationsState>()(
    persist(
      (set, get) => {
        const appendTo = async (
          conversationId: string,
          role: TurnRole,
          content: string,
          reasoning?: string | null,
          meta?: object | null,
        ) => {
          const stored = await storeApi.appendTurn(conversationId, role, content, reasoning ?? null, meta ? JSON.stringify(meta) : null);
          set((state) => {
            const entry = state.list.find((c) => c.id === conversationId);
            if (!entry) return state;
            return {
              list: sortConversations(
                patch(state.list, conversationId, {
                  turn_count: entry.turn_count + 1,
                  preview: content,
                  updated_at: stored.ts,
                }),
              ),
            };
          });
          return stored;
        };

        return {
          list: [],
          activeId: null,
          ready: false,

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
              return { list, activeId };
            });
          },

          async fork(turnId, newTitle) {
            const fresh = await storeApi.forkConversation(turnId, newTitle);
            set((state) => ({ list: [fresh, ...state.list.filter((c) => c.id !== fresh.id)], activeId: fresh.id }));
            return fresh;
          },

          search(query, limit = 50) {
            return storeApi.search(query, limit);
          },

          async appendTurn(role, content, reasoning = null, meta = null) {
            const id = get().activeId;
            if (id === null) return null;
            return appendTo(id, role, content, reasoning, meta);
          },

          appendTurnTo: appendTo,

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
