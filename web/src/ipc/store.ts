// The conversation store's commands. The records they answer with are the
// ones the native side declares (contract.ts), with the store's own
// snake_case field names.
import { invoke } from "../bridge";

export type { Conversation, SearchHit, StoredTurn } from "../contract";

export const storeApi = {
  listConversations: (includeArchived = false) => invoke("db_list_conversations", { includeArchived }),
  // Fields left out stay out: the bridge drops undefined members.
  createConversation: (fields: { title?: string | null; workspacePath?: string | null; variant?: string | null }) =>
    invoke("db_create_conversation", {
      title: fields.title,
      workspacePath: fields.workspacePath,
      variant: fields.variant,
    }),
  renameConversation: (id: string, title: string) => invoke("db_rename_conversation", { id, title }),
  setPinned: (id: string, pinned: boolean) => invoke("db_set_pinned", { id, pinned }),
  setArchived: (id: string, archived: boolean) => invoke("db_set_archived", { id, archived }),
  setWorkspace: (id: string, workspacePath: string | null) => invoke("db_set_workspace", { id, workspacePath }),
  setSystemPrompt: (id: string, systemPrompt: string | null) => invoke("db_set_system_prompt", { id, systemPrompt }),
  deleteConversation: (id: string) => invoke("db_delete_conversation", { id }),
  lastActive: () => invoke("db_last_active"),
  getTurns: (conversationId: string) => invoke("db_get_turns", { conversationId }),
  appendTurn: (conversationId: string, role: string, content: string, reasoning: string | null, metaJson: string | null) =>
    invoke("db_append_turn", { conversationId, role, content, reasoning, metaJson }),
  /** Answers the id of the conversation the turn belonged to. */
  deleteTurn: (turnId: string) => invoke("db_delete_turn", { turnId }),
  /** Replaces a turn's meta (null clears it). */
  setTurnMeta: (turnId: string, metaJson: string | null) => invoke("db_set_turn_meta", { turnId, metaJson }),
  /** Rewrites a turn's text, reasoning and meta in place; answers its new time, which is also its conversation's. */
  updateTurn: (turnId: string, content: string, reasoning: string | null, metaJson: string | null) =>
    invoke("db_update_turn", { turnId, content, reasoning, metaJson }),
  forkConversation: (turnId: string, newTitle: string) => invoke("db_fork_conversation", { turnId, newTitle }),
  /** A newer search of the same `caller` supersedes one still on its way, which then fails. */
  search: (query: string, limit?: number, caller?: string) =>
    invoke("db_search", { query, limit, caller }),
};
