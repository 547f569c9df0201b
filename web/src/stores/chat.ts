// The page's in-memory model of the conversation on screen and of the engine
// run streaming into it. Not persisted: stored history comes back through the
// conversation list.
//
// The chat session (chat/session.ts) changes this state: it folds events,
// stores answers in the conversation their run was sent from and keeps the
// record of the run. Only the engine-link flag has an action of its own here.
import { create } from "zustand";
import type { Unfinished } from "./chatRun";

export interface ToolInvocation {
  tool_id: string;
  name: string;
  args: unknown;
  status: "running" | "complete" | "errored";
  message?: string;
  fraction?: number;
  result?: unknown;
  duration_ms?: number;
}

export interface AttachmentSummary {
  kind: "file" | "terminal" | "snippet";
  display: string;
  bytes: number;
  pinned: boolean;
}

export interface ChatTurn {
  id: string;
  role: "user" | "assistant";
  content: string;
  reasoning?: string;
  tools: ToolInvocation[];
  timestamp: number;
  /** Made on this page by a send or a run, as opposed to loaded from the store: only such a turn can be fresh. */
  live?: true;
  attachments?: AttachmentSummary[];
  planPrompt?: true;
  planResponse?: true;
  /** Shown but not stored: its store write failed and waits for a retry. */
  unsaved?: true;
  /** An answer that did not finish, and why. */
  unfinished?: Unfinished;
}

export interface SurfacedError {
  code: string;
  veil_message: string;
  recoverable: boolean;
  ts: number;
  /** How many times the same error (same code and text) came, when more than once: its one pill shows the count. */
  count?: number;
  /** For a store failure: the conversation whose unsaved turns a retry stores. */
  conversationId?: string;
}

/** The code of a store failure's pill: it stays until its turns are stored or it is dismissed. */
export const STORE_ERROR_CODE = "store";

export interface SwapToast {
  from: string | null;
  to: string;
  reason: string;
  ts: number;
}

export type ChatStatus = "idle" | "running" | "ended";

export interface ChatFields {
  /** The payloads pushed on the event channel, as they came (see ipc/engineEvents for how they read). */
  events: unknown[];
  turns: ChatTurn[];
  variant: string | null;
  swapToast: SwapToast | null;
  liveAnswer: string;
  liveReasoning: string;
  tokensPerSec: number;
  ttftMs: number;
  costUsd: number;
  agentStatus: string | null;
  status: ChatStatus;
  tools: ToolInvocation[];
  cachePulses: number[];
  errors: SurfacedError[];
  tpsHistory: number[];
  promptHistory: string[];
  engineConnected: boolean;
}

export interface ChatState extends ChatFields {
  setEngineConnected(flag: boolean): void;
}

export const EVENT_LOG_CAP = 500;
export const CACHE_PULSE_CAP = 20;
export const TPS_HISTORY_CAP = 30;
export const PROMPT_HISTORY_CAP = 200;

export const chatInitial: ChatFields = {
  events: [],
  turns: [],
  variant: null,
  swapToast: null,
  liveAnswer: "",
  liveReasoning: "",
  tokensPerSec: 0,
  ttftMs: 0,
  costUsd: 0,
  agentStatus: null,
  status: "idle",
  tools: [],
  cachePulses: [],
  errors: [],
  tpsHistory: [],
  promptHistory: [],
  engineConnected: false,
};

export const useChatStore = create<ChatState>()((set) => ({
  ...chatInitial,
  setEngineConnected: (flag) => set({ engineConnected: flag === true }),
}));
