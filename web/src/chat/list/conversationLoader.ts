// Keeps the chat showing the active conversation: whenever the active id
// changes (a row click, create, fork, remove, the palette) its stored turns
// are fetched and handed to the chat. An answer for a conversation that is no
// longer active is dropped.
import { errorText } from "../../ipc/errors";
import { toast } from "../../ui/toastStore";
import { loadTurns, pageStores, type ChatStores } from "../session";
import { chatTurnsFromStored } from "./listModel";

export interface ConversationLoader {
  /** Makes a conversation active and shows its turns. */
  open(id: string): Promise<void>;
  stop(): void;
}

export function startConversationLoader(stores: ChatStores = pageStores): ConversationLoader {
  let inflight: string | null = null;

  const open = async (id: string) => {
    const { activeId } = stores.conversations.getState();
    if (id === activeId && id === stores.run.getState().shownId) return;
    inflight = id;
    try {
      const stored = await stores.conversations.getState().activate(id);
      if (stores.conversations.getState().activeId !== id || stores.run.getState().shownId === id) return;
      loadTurns(stores, id, chatTurnsFromStored(Array.isArray(stored) ? stored : []));
    } catch (error) {
      if (stores.conversations.getState().activeId === id) toast.error(`Load conversation: ${errorText(error)}`);
    } finally {
      if (inflight === id) inflight = null;
    }
  };

  const follow = () => {
    const { ready, activeId } = stores.conversations.getState();
    if (!ready) return;
    const shown = stores.run.getState().shownId;
    if (activeId === null) {
      // With no conversation left the chat shows nothing rather than the
      // turns of one that is gone.
      if (shown !== null) loadTurns(stores, null, []);
      return;
    }
    if (activeId !== shown && activeId !== inflight) void open(activeId);
  };

  let last = { ready: stores.conversations.getState().ready, activeId: stores.conversations.getState().activeId };
  const stop = stores.conversations.subscribe((state) => {
    if (state.ready === last.ready && state.activeId === last.activeId) return;
    last = { ready: state.ready, activeId: state.activeId };
    follow();
  });
  follow();
  return { open, stop };
}
