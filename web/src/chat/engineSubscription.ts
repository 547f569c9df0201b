// Ties the chat store to the native side's engine events.
// FIXME: "vrem://event" and "vrem://eof" join here with the event reducer.
import { listen } from "../bridge";
import { useChatStore } from "../stores/chat";

/** Registers the engine listeners; the returned function removes them. */
export function subscribeEngine(): () => void {
  const stops = [listen<boolean>("engine://connected", (flag) => useChatStore.getState().setEngineConnected(flag))];
  return () => stops.forEach((stop) => stop());
}
