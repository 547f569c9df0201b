import { Placeholder } from "../../ui/Placeholder";
import type { SendChat } from "../types";

// FIXME: ConversationView above Composer, both given the send function.
export function ConversationPanel(_props: { onSendChat: SendChat }) {
  return <Placeholder name="ConversationView · Composer" what="The conversation view and its composer" />;
}
