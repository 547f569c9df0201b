import { Eyebrow } from "../ui/Eyebrow";

// FIXME: the conversation list (filter, search, groups) takes this column.
export function ConversationListSlot() {
  return (
    <aside className="vantel-convlist" data-placeholder="ConversationList">
      <Eyebrow static>Threads · Conversations</Eyebrow>
      <p className="vantel-empty-line">The conversation list is not built yet.</p>
    </aside>
  );
}
