// Ties the chat to the native side's engine events: engine events and stream
// ends go to the chat session (folded once per frame), the engine-link flag to
// the chat store.
import { onEngineConnected } from "../ipc/engine";
import { useChatStore } from "../stores/chat";
import { subscribeChat } from "./engineFeed";

/**
 * Registers the listeners of "vrem://event", "vrem://eof" and
 * "engine://connected"; the returned function removes them all, so a mount
 * that is undone and done again (StrictMode) leaves one set.
 */
export function subscribeEngine(): () => void {
  const stopChat = subscribeChat();
  const stopConnected = onEngineConnected((flag) => useChatStore.getState().setEngineConnected(flag));
  return () => {
    stopChat();
    stopConnected();
  };
}
