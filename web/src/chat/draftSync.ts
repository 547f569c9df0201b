// Which draft the composer stands for, and the attachments that go with it.
// The composer writes into the conversation the operator asked for last: the
// active one, or the new one asked for and not made yet; so keys typed while
// the store answers land where the operator meant them. The attachments
// waiting for the next message follow the same draft: a change of it puts
// back those of the draft the composer now stands for.
import type { StoreApi } from "zustand";
import { useChatContextStore, type ChatContextState } from "../stores/chatContext";
import { useConversationsStore, type ConversationsState } from "../stores/conversations";
import { useDraftsStore, draftKey, isNewSlot, resolveDraftKey, type DraftsState } from "../stores/drafts";

type Api<S> = Pick<StoreApi<S>, "getState" | "setState" | "subscribe">;

export interface DraftStores {
  conversations: Api<ConversationsState>;
  context: Api<ChatContextState>;
  drafts: Api<DraftsState>;
}

export const pageDraftStores: DraftStores = {
  conversations: useConversationsStore,
  context: useChatContextStore,
  drafts: useDraftsStore,
};

/**
 * The draft the composer stands for: the new conversation asked for last
 * while it is being made (its own id once made), else the active
 * conversation; "" while there is none.
 */
export function composerKey(drafts: Pick<DraftsState, "opening" | "moved">, activeId: string | null): string {
  return drafts.opening !== null ? resolveDraftKey(drafts, drafts.opening) : draftKey(activeId);
}

/** The conversation a composer key names; null for a new conversation not made yet and for "". */
export const keyConversation = (key: string): string | null => (key === "" || isNewSlot(key) ? null : key);

/** Starts following the composer's draft; the returned function stops it. */
export function subscribeDrafts(stores: DraftStores = pageDraftStores): () => void {
  const current = () => composerKey(stores.drafts.getState(), stores.conversations.getState().activeId);
  let key = current();
  let ready = stores.conversations.getState().ready;
  const bringBack = () => {
    const attachments = stores.drafts.getState().drafts[key]?.attachments ?? [];
    if (attachments !== stores.context.getState().pending) stores.context.setState({ pending: attachments });
  };
  const follow = () => {
    const next = current();
    const nowReady = stores.conversations.getState().ready;
    // What was typed before start-up knew which conversation it opens, or
    // before any conversation existed, belongs to the one that opened.
    const opened = next !== key && keyConversation(next) !== null && !isNewSlot(key) && (key === "" || (!ready && nowReady));
    ready = nowReady;
    if (next === key) return;
    const left = key;
    // Noted first: the carry below changes the drafts, which calls this again.
    key = next;
    if (opened) stores.drafts.getState().carry(left, next);
    bringBack();
  };
  const stopConversations = stores.conversations.subscribe(follow);
  const stopDrafts = stores.drafts.subscribe(follow);
  const stopContext = stores.context.subscribe((state, previous) => {
    if (state.pending !== previous.pending) stores.drafts.getState().setAttachments(key, state.pending);
  });
  bringBack();
  return () => {
    stopConversations();
    stopDrafts();
    stopContext();
  };
}
