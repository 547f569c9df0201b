// Keeps the attachments waiting for the next message with the conversation on
// screen: a switch puts the ones of the conversation left into its draft and
// brings back those of the conversation shown.
import type { StoreApi } from "zustand";
import { useChatContextStore, type ChatContextState } from "../stores/chatContext";
import { useChatRunStore, type ChatRunState } from "../stores/chatRun";
import { useDraftsStore, draftKey, type DraftsState } from "../stores/drafts";

type Api<S> = Pick<StoreApi<S>, "getState" | "setState" | "subscribe">;

export interface DraftStores {
  run: Api<ChatRunState>;
  context: Api<ChatContextState>;
  drafts: Api<DraftsState>;
}

const pageDraftStores: DraftStores = { run: useChatRunStore, context: useChatContextStore, drafts: useDraftsStore };

/** Starts following the conversation on screen; the returned function stops it. */
export function subscribeDrafts(stores: DraftStores = pageDraftStores): () => void {
  let shown = stores.run.getState().shownId;
  const bringBack = () => {
    const attachments = stores.drafts.getState().drafts[draftKey(shown)]?.attachments ?? [];
    stores.context.setState({ pending: attachments });
  };
  const stopRun = stores.run.subscribe((state) => {
    if (state.shownId === shown) return;
    stores.drafts.getState().setAttachments(shown, stores.context.getState().pending);
    shown = state.shownId;
    bringBack();
  });
  const stopContext = stores.context.subscribe((state, previous) => {
    if (state.pending !== previous.pending) stores.drafts.getState().setAttachments(shown, state.pending);
  });
  bringBack();
  return () => {
    stopRun();
    stopContext();
  };
}
