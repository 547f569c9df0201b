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
  /**
   * From the send until the end of its stream: the one run in progress. No
   * other send starts meanwhile, in any conversation.
   */
  open?: boolean;
  /** The engine said the answer is complete (its session end came). */
  finished?: boolean;
  /** The operator asked the run to stop. */
  stopped?: boolean;
  /** The engine's or the link's own error during the run, if any. */
  failure?: string | null;
  /** Its conversation was deleted: nothing more of it is stored or shown. */
  discarded?: boolean;
  /** Some answer text of this run was shown and stored. */
  answered?: boolean;
  /** The screen id of the run's last stored answer, and the mark it carries, for an error that follows its end. */
  last?: { key: string; unfinished: Unfinished | null } | null;
  /**
   * The key the open segment is stored under while it streams, marked as in
   * progress; the turn it becomes on screen takes this id. Null or absent
   * while no such turn is stored.
   */
  liveKey?: string | null;
}

/**
 * Why an answer turn did not finish: kept in its stored meta and shown on it.
 * "interrupted" is never stored: it is how an answer still marked as in
 * progress reads once the page that streamed it is gone.
 */
export interface Unfinished {
  reason: "stopped" | "failed" | "empty" | "interrupted";
  error?: string;
}

export interface ChatRunState {
  /** The conversation whose turns `ChatStore.turns` holds; null before the first load. */
  shownId: string | null;
  run: RunRecord | null;
}

export const createChatRunStore = () => create<ChatRunState>()(() => ({ shownId: null, run: null }));

export const useChatRunStore = createChatRunStore();
