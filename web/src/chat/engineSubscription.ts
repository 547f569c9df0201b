// Ties the chat store to the native side's engine events: engine events and
// stream ends go to the chat session (folded once per frame), the engine-link
// flag to the store. Loading this module also binds the chat store's actions
// to the session.
import { listen } from "../bridge";
import { bindChatSession, useChatStore } from "../stores/chat";
import { subscribeChat } from "./engineFeed";
import {
  addUserTurn,
  dismissError,
  dismissToast,
  endStream,
  loadTurns,
  pageStores,
  pushEvent,
  removeTurn,
  replaceId,
  setVariant,
} from "./session";

bindChatSession({
  push: (payload) => pushEvent(pageStores, payload),
  endStream: () => endStream(pageStores),
  addUserTurn: (text, summaries, planPrompt) => addUserTurn(pageStores, text, summaries, planPrompt),
  loadTurns: (conversationId, turns) => loadTurns(pageStores, conversationId, turns),
  replaceTurnId: (provisionalId, storedId) => replaceId(pageStores, provisionalId, storedId),
  removeTurn: (id) => removeTurn(pageStores, id),
  setVariant: (variant) => setVariant(pageStores, variant),
  dismissToast: () => dismissToast(pageStores),
  dismissError: (ts) => dismissError(pageStores, ts),
});

/**
 * Registers the listeners of "vrem://event", "vrem://eof" and
 * "engine://connected"; the returned function removes them all, so a mount
 * that is undone and done again (StrictMode) leaves one set.
 */
export function subscribeEngine(): () => void {
  const stopChat = subscribeChat();
  const stopConnected = listen<boolean>("engine://connected", (flag) => useChatStore.getState().setEngineConnected(flag));
  return () => {
    stopChat();
    stopConnected();
  };
}
