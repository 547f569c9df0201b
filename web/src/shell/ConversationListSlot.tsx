import { ConversationList } from "../chat/list/ConversationList";

// The column left of the workspace. The list stays mounted whatever the tab:
// it hydrates the conversation store and keeps the chat showing the active
// conversation, and draws itself on the Conversation tab only.
export function ConversationListSlot() {
  return <ConversationList />;
}
