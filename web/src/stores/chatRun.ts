// Which conversation the chat on screen shows, and the record of the engine
// run in progress (or the last one): the conversation it was sent from and its
// open answer segment. In memory only, for the life of the page.
import { create } from "zustand";
import type { ToolInvocation } from "./chat";

/** The open answer segment of a run: reasoning, answer text and tool cards. */
export interface Segment {
  answer: string;
  reasoning: string;
  tools: ToolInvocation[];
}

export interface RunRecord {
  /** The conversation the run was sent from; its answers are stored there. */
  conversationId: string | null;
  /** The conversation's first user turn when the run was sent: the source of its title. */
  titleSource: string | null;
  /** The run answers a plan prompt. */
  planResponse: boolean;
  /** Between the run's session start and its end. */
  streaming: boolean;
  segment: Segment;
  /** The text of the last answer segment that closed. */
  lastAnswer: string;
  /** Errors (by `ts`) that the next session start keeps: the fallback's own notice. */
  keepErrors: number[];
  /** The engine's last live hint for this run, shown again when its conversation comes back. */
  hint?: string | null;
}

export interface ChatRunState {
  /** The conversation whose turns `ChatStore.turns` holds; null before the first load. */
  shownId: string | null;
  run: RunRecord | null;
}

export const createChatRunStore = () => create<ChatRunState>()(() => ({ shownId: null, run: null }));

export const useChatRunStore = createChatRunStore();
