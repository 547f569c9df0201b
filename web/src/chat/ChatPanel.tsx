// A Conversation panel's body: the conversation view above the composer.
import type { SendChat } from "../panels/types";
import { Composer } from "./Composer";
import { ConversationView } from "./ConversationView";

export function ChatPanel({ onSendChat }: { onSendChat: SendChat }) {
  return (
    <div className="vantel-chat-panel" style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <ConversationView onSendChat={onSendChat} />
      <Composer onSend={onSendChat} />
    </div>
  );
}
