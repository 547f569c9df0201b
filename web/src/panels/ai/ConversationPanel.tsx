import { ChatPanel } from "../../chat/ChatPanel";
import type { SendChat } from "../types";

/** The body of a panel of type ai: the conversation view above its composer. */
export function ConversationPanel({ onSendChat }: { onSendChat: SendChat }) {
  return <ChatPanel onSendChat={onSendChat} />;
}
