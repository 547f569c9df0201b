// The page-wide conversation services, started once by the App: the store's
// hydration and the loader that keeps the chat showing the active
// conversation. Both live for the life of the page. The copy of a conversation
// as Markdown lives here too, so that the list's row and the shell's action
// put the same text on the clipboard and say the same thing about it.
import { errorText } from "../../ipc/errors";
import { useConversationsStore, type Conversation } from "../../stores/conversations";
import { draftKey } from "../../stores/drafts";
import { toast } from "../../ui/toastStore";
import { copyText } from "../clipboard";
import { pageDraftStores, type DraftStores } from "../draftSync";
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

/**
 * Asks the store for a new conversation, which becomes active when made. The
 * composer stands for it from this moment, so what the operator types while
 * the store answers is the new conversation's; when it cannot be made, that
 * text joins the draft of the conversation still active.
 */
export async function openNewConversation(
  stores: Pick<DraftStores, "conversations" | "drafts"> = pageDraftStores,
): Promise<Conversation> {
  const slot = stores.drafts.getState().openNew();
  try {
    return await stores.conversations
      .getState()
      .create(null, null, null, (fresh) => stores.drafts.getState().settleNew(slot, fresh.id));
  } catch (error) {
    stores.drafts.getState().settleNew(slot, null, draftKey(stores.conversations.getState().activeId));
    throw error;
  } finally {
    stores.drafts.getState().closeNew(slot);
  }
}

/** Makes a conversation active and shows its turns; nothing before the services have started. */
export function openConversation(id: string): Promise<void> {
  return loader ? loader.open(id) : Promise.resolve();
}

/** Puts a conversation on the clipboard as Markdown, and says in a toast whether it went there. */
export async function copyConversationMarkdown(c: Pick<Conversation, "id" | "title">): Promise<void> {
  try {
    const text = await useConversationsStore.getState().formatAsMarkdown(c.id);
    await copyText(text);
    toast.success(`Copied "${c.title}" as markdown`);
  } catch (error) {
    toast.error(`Export failed: ${errorText(error)}`);
  }
}
