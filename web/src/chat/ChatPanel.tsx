// A Conversation panel's body: the conversation view above the composer, both
// sending through the send pipeline.
import { Composer } from "./Composer";
import { ConversationView } from "./ConversationView";
import { sendChat, type SendRequest } from "./sendPipeline";

const send = (text: string, request?: SendRequest) => sendChat(text, undefined, request);

export function ChatPanel() {
  return (
    <div className="vantel-chat-panel" style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <ConversationView onSendChat={send} />
      <Composer onSend={send} />
    </div>
  );
}
