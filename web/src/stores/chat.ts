// The page's in-memory model of the conversation on screen and of the engine
// run streaming into it. Not persisted: stored history comes back through the
// conversation list.
//
// The actions delegate to the chat session (chat/session.ts), which folds
// events, stores answers in the conversation their run was sent from and keeps
// the record of the run. That module reads this store when it loads, so it
// cannot be imported from here; it binds itself through `bindChatSession` when
// the engine subscription (chat/engineSubscription.ts) is loaded, which the App
// always is. An action called before that throws.
import { create } from "zustand";
import { useConversationsStore } from "./conversations";

export type EngineEvent = { type?: string; seq?: number; [member: string]: unknown };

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
  attachments?: AttachmentSummary[];
  planPrompt?: true;
  planResponse?: true;
}

export interface SurfacedError {
  code: string;
  veil_message: string;
  recoverable: boolean;
  ts: number;
}

export interface SwapToast {
  from: string | null;
  to: string;
  reason: string;
  ts: number;
}

export type ChatStatus = "idle" | "running" | "ended";

export interface ChatFields {
  events: EngineEvent[];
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

/** What the chat session offers the store's actions. */
export interface ChatSession {
  push(payload: unknown): Promise<void>;
  endStream(): Promise<void>;
  addUserTurn(text: string, summaries: AttachmentSummary[], planPrompt: boolean): string;
  loadTurns(conversationId: string | null, turns: ChatTurn[]): void;
  replaceTurnId(provisionalId: string, storedId: string): void;
  removeTurn(id: string): void;
  setVariant(variant: string): void;
  dismissToast(): void;
  dismissError(ts: number): void;
}

export interface ChatState extends ChatFields {
  setEngineConnected(flag: boolean): void;
}

/**
 * The store's actions over the chat session. Kept apart from `ChatState`, the
 * shape the session itself works on, so a session can run on a bare store.
 */
export interface ChatActions {
  /** Reduces one engine event; the promise settles once a closed answer segment is stored. */
  push(payload: unknown): Promise<void>;
  /** The end of one stream: the running turn finishes and its answer is stored. */
  endStream(): Promise<void>;
  /** Shows the operator's turn and notes it in the prompt history; returns its provisional id. */
  addUserTurn(text: string, summaries: AttachmentSummary[], planPrompt: boolean): string;
  /** Shows a conversation's turns (the active one unless named) and clears the live state. */
  loadTurns(turns: ChatTurn[], conversationId?: string | null): void;
  /** Puts a stored id in place of the provisional id it was made for. */
  replaceTurnId(provisionalId: string, storedId: string): void;
  removeTurn(id: string): void;
  setVariant(variant: string): void;
  dismissToast(): void;
  dismissError(ts: number): void;
}

export type ChatStoreState = ChatState & ChatActions;

let session: ChatSession | null = null;

/** Called once by the chat session's wiring. */
export function bindChatSession(bound: ChatSession): void {
  session = bound;
}

function chatSession(): ChatSession {
  if (!session) throw new Error("chat session not bound: load chat/engineSubscription first");
  return session;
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

export const useChatStore = create<ChatStoreState>()((set) => ({
  ...chatInitial,
  push: (payload) => chatSession().push(payload),
  endStream: () => chatSession().endStream(),
  addUserTurn: (text, summaries, planPrompt) => chatSession().addUserTurn(text, summaries, planPrompt),
  loadTurns: (turns, conversationId) =>
    chatSession().loadTurns(conversationId === undefined ? useConversationsStore.getState().activeId : conversationId, turns),
  replaceTurnId: (provisionalId, storedId) => chatSession().replaceTurnId(provisionalId, storedId),
  removeTurn: (id) => chatSession().removeTurn(id),
  setVariant: (variant) => chatSession().setVariant(variant),
  dismissToast: () => chatSession().dismissToast(),
  dismissError: (ts) => chatSession().dismissError(ts),
  setEngineConnected: (flag) => set({ engineConnected: flag === true }),
}));
