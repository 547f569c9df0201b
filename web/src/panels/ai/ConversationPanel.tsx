import { ChatPanel } from "../../chat/ChatPanel";
import type { PanelBodyProps } from "../types";

/** The body of a panel of type ai: the conversation view above its composer. */
export function ConversationPanel(_props: PanelBodyProps) {
  return <ChatPanel />;
}
