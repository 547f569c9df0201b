// The conversation store's commands and the records they answer with. The
// records keep the store's own snake_case field names.
import { invoke } from "../bridge";

export interface Conversation {
  id: string;
  title: string;
  workspace_path: string | null;
  parent_id: string | null;
  fork_from_turn_id: string | null;
  variant: string | null;
  pinned: boolean;
  archived: boolean;
  created_at: number;
  updated_at: number;
  turn_count: number;
  preview: string | null;
  system_prompt: string | null;
}

export interface StoredTurn {
  id: string;
  conversation_id: string;
  position: number;
  role: string;
  content: string;
  reasoning: string | null;
  ts: number;
  meta_json: string | null;
}

export interface SearchHit {
  conversation_id: string;
  conversation_title: string;
  turn_id: string;
  position: number;
  role: string;
  snippet: string;
  ts: number;
}

export const storeApi = {
  listConversations: (includeArchived = false) => invoke<Conversation[]>("db_list_conversations", { includeArchived }),
  // Fields left out stay out: the bridge drops undefined members.
  createConversation: (fields: { title?: string | null; workspacePath?: string | null; variant?: string | null }) =>
    invoke<Conversation>("db_create_conversation", {
      title: fields.title,
      workspacePath: fields.workspacePath,
      variant: fields.variant,
    }),
  renameConversation: (id: string, title: string) => invoke<null>("db_rename_conversation", { id, title }),
  setPinned: (id: string, pinned: boolean) => invoke<null>("db_set_pinned", { id, pinned }),
  setArchived: (id: string, archived: boolean) => invoke<null>("db_set_archived", { id, archived }),
  setWorkspace: (id: string, workspacePath: string | null) => invoke<null>("db_set_workspace", { id, workspacePath }),
  setSystemPrompt: (id: string, systemPrompt: string | null) => invoke<null>("db_set_system_prompt", { id, systemPrompt }),
  deleteConversation: (id: string) => invoke<null>("db_delete_conversation", { id }),
  lastActive: () => invoke<string | null>("db_last_active"),
  getTurns: (conversationId: string) => invoke<StoredTurn[]>("db_get_turns", { conversationId }),
  appendTurn: (conversationId: string, role: string, content: string, reasoning: string | null, metaJson: string | null) =>
    invoke<StoredTurn>("db_append_turn", { conversationId, role, content, reasoning, metaJson }),
  /** Answers the id of the conversation the turn belonged to. */
  deleteTurn: (turnId: string) => invoke<string>("db_delete_turn", { turnId }),
  /** Replaces a turn's meta (null clears it). */
  setTurnMeta: (turnId: string, metaJson: string | null) => invoke<null>("db_set_turn_meta", { turnId, metaJson }),
  forkConversation: (turnId: string, newTitle: string) => invoke<Conversation>("db_fork_conversation", { turnId, newTitle }),
  /** A newer search of the same `caller` supersedes one still on its way, which then fails. */
  search: (query: string, limit?: number, caller?: string) =>
    invoke<SearchHit[]>("db_search", { query, limit, caller }),
};
