// The bridge's contract: each command with its arguments and its answer, each
// channel with what it carries, the engine's events and the records, as the
// native side declares them. Written by scripts/describe-bridge.sh
// (vantel-bridge --contract): do not edit it by hand. A native test fails
// while it differs from what the program declares.

export const DEFAULT_TITLE = "New conversation";

export interface RunSummary {
  elapsed_ms: number;
  reasoning_tokens: unknown;
  tokens: number;
  ttft_ms: number;
}

export interface Introspection {
  tools: unknown[];
  models: unknown[];
  source: string;
}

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

export interface ProbeResult {
  embeddable: boolean;
  reason: string;
  final_url: string;
}

export interface DirEntry {
  isDirectory: boolean;
  isFile: boolean;
  name: string;
}

export interface FileStat {
  isDirectory: boolean;
  isFile: boolean;
  size: number;
  writable: boolean;
}

export interface AppInfo {
  name: string;
  version: string;
}

/** The arguments of each command and what it answers with. */
export interface Commands {
  chat: { args: { prompt: string; variant?: string | null; sessionId?: string | null }; answer: null };
  db_append_turn: { args: { conversationId: string; role: string; content: string; reasoning?: string | null; metaJson?: string | null }; answer: StoredTurn };
  db_create_conversation: { args: { title?: string | null; workspacePath?: string | null; variant?: string | null }; answer: Conversation };
  db_delete_conversation: { args: { id: string }; answer: null };
  db_delete_turn: { args: { turnId: string }; answer: string };
  db_fork_conversation: { args: { turnId: string; newTitle: string }; answer: Conversation };
  db_get_turns: { args: { conversationId: string }; answer: StoredTurn[] };
  db_last_active: { args: Record<string, never>; answer: string | null };
  db_list_conversations: { args: { includeArchived?: boolean | null }; answer: Conversation[] };
  db_rename_conversation: { args: { id: string; title: string }; answer: null };
  db_search: { args: { query: string; limit?: number | null; caller?: string | null }; answer: SearchHit[] };
  db_set_archived: { args: { id: string; archived: boolean }; answer: null };
  db_set_pinned: { args: { id: string; pinned: boolean }; answer: null };
  db_set_system_prompt: { args: { id: string; systemPrompt?: string | null }; answer: null };
  db_set_turn_meta: { args: { turnId: string; metaJson?: string | null }; answer: null };
  db_set_workspace: { args: { id: string; workspacePath?: string | null }; answer: null };
  db_update_turn: { args: { turnId: string; content: string; reasoning?: string | null; metaJson?: string | null }; answer: number };
  get_engine_url: { args: Record<string, never>; answer: string };
  launch_terminal: { args: Record<string, never>; answer: null };
  list_tools: { args: Record<string, never>; answer: unknown };
  list_variants: { args: Record<string, never>; answer: unknown };
  open_external_webview: { args: { url: string; title?: string | null; reuseLabel?: string | null }; answer: null };
  ostrel_abort: { args: Record<string, never>; answer: boolean };
  ostrel_chat: { args: { messages: readonly { role: string; content: string }[]; model?: string | null }; answer: null };
  ostrel_introspect: { args: Record<string, never>; answer: Introspection };
  probe_url: { args: { url: string }; answer: ProbeResult };
  pty_ack: { args: { count?: number | null }; answer: null };
  pty_kill: { args: Record<string, never>; answer: null };
  pty_resize: { args: { rows: number; cols: number }; answer: null };
  pty_spawn: { args: { rows: number; cols: number; cwd?: string | null }; answer: null };
  pty_write: { args: { data: string }; answer: null };
  read_console_token: { args: Record<string, never>; answer: string };
  set_engine_url: { args: { url: string }; answer: null };
  "shell.app.info": { args: Record<string, never>; answer: AppInfo };
  "shell.fs.exists": { args: { path: string }; answer: boolean };
  "shell.fs.read_dir": { args: { path: string }; answer: DirEntry[] };
  "shell.fs.read_text_file": { args: { path: string }; answer: string };
  "shell.fs.stat": { args: { path: string }; answer: FileStat };
  "shell.fs.write_text_file": { args: { path: string; contents: string }; answer: null };
  "shell.opener.open_url": { args: { url: string }; answer: null };
  "shell.path.app_data_dir": { args: Record<string, never>; answer: string };
  "shell.path.home_dir": { args: Record<string, never>; answer: string };
  "shell.selection.read_primary": { args: Record<string, never>; answer: string };
  "shell.selection.set_primary": { args: { text: string }; answer: null };
  "shell.window.close": { args: Record<string, never>; answer: null };
  "shell.window.minimize": { args: Record<string, never>; answer: null };
  "shell.window.start_dragging": { args: Record<string, never>; answer: null };
  "shell.window.toggle_maximize": { args: Record<string, never>; answer: null };
  start_dry_run: { args: { prompt: string }; answer: null };
}

/** What a push on each channel carries. */
export interface Channels {
  "vrem://event": unknown;
  "vrem://eof": null;
  "vrem://error": string;
  "engine://connected": boolean;
  "pty://data": string;
  "pty://eof": null;
  "pty://exit": number;
}

/** Every engine event type, and who writes it. */
export const ENGINE_EVENT_SOURCES = {
  "session.start": "built",
  "thinking.begin": "built",
  "thinking.delta": "built",
  "thinking.end": "built",
  "answer.delta": "built",
  "answer.boundary": "built",
  "agent.status": "built",
  "tool.invoke": "built",
  "tool.result": "built",
  "telemetry.tick": "built",
  "session.end": "built",
  "error.surface": "built",
  "variant.swap": "passed on",
  "tool.progress": "passed on",
  "cache.hit": "passed on",
  "memory.touch": "passed on",
} as const;

export type EngineEventType = keyof typeof ENGINE_EVENT_SOURCES;

/** The types the native side builds and numbers; the others come only in an engine's own objects. */
export type BuiltEngineEventType = {
  [T in EngineEventType]: (typeof ENGINE_EVENT_SOURCES)[T] extends "built" ? T : never;
}[EngineEventType];

/**
 * The members of each event type besides `type` and `seq`: those the native
 * side writes, or, of a type only an engine writes, those the page may read
 * (optional: the engine may leave them out).
 */
export interface EngineEventMembers {
  "session.start": { hud_config: Record<string, unknown>; session_id: string; variant: string };
  "thinking.begin": { reasoning_id: string };
  "thinking.delta": { reasoning_id: string; text_chunk: string };
  "thinking.end": { reasoning_id: string };
  "answer.delta": { text_chunk: string };
  "answer.boundary": { reason: "segment" };
  "agent.status": { label: string | null };
  "tool.invoke": { args: unknown; name: string; tool_id: string };
  "tool.result": { duration_ms: number; result: unknown; status: "ok" | "fail"; tool_id: string };
  "telemetry.tick": { cost_usd: number; tokens_per_sec: number; ttft_ms: number; variant: string };
  "session.end": { session_id: string; summary: RunSummary };
  "error.surface": { code: string; recoverable: boolean; veil_message: string };
  "variant.swap": { from_variant?: string; to_variant?: string; reason?: string };
  "tool.progress": { tool_id?: string; message?: string; fraction?: number };
  "cache.hit": {};
  "memory.touch": { action?: string; memory_id?: string };
}
