// Which conversation the chat on screen shows, and the record of the engine
// run in progress (or the last one): the conversation it was sent from and its
// open answer segment. In memory only, for the life of the page.
import { create } from "zustand";
import type { RunRecord } from "../chat/reduce";

export interface ChatRunState {
  /** The conversation whose turns `ChatStore.turns` holds; null before the first load. */
  shownId: string | null;
  run: RunRecord | null;
}

export const createChatRunStore = () => create<ChatRunState>()(() => ({ shownId: null, run: null }));

export const useChatRunStore = createChatRunStore();
