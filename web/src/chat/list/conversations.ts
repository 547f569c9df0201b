// The page-wide conversation services, started once by the App: the store's
// hydration and the loader that keeps the chat showing the active
// conversation. Both live for the life of the page.
import { errorText } from "../../ipc/errors";
import { useConversationsStore } from "../../stores/conversations";
import { toast } from "../../ui/toastStore";
import { startConversationLoader, type ConversationLoader } from "./conversationLoader";

// One hydration per page: a failure is not tried again until the page loads anew.
let hydrating = false;
let loader: ConversationLoader | null = null;

export function startConversations(): void {
  if (!loader) loader = startConversationLoader();
  if (!hydrating && !useConversationsStore.getState().ready) {
    hydrating = true;
    useConversationsStore
      .getState()
      .hydrate()
      .catch((error) => toast.error(`Conversation store: ${errorText(error)}`));
  }
}

/** Makes a conversation active and shows its turns; nothing before the services have started. */
export function openConversation(id: string): Promise<void> {
  return loader ? loader.open(id) : Promise.resolve();
}
