// Loaded on first use, in a chunk of its own.
import { useMemo, useState } from "react";
import { m } from "motion/react";
import { useChatStore } from "../../stores/chat";
import { lastSegment, useChatContextStore } from "../../stores/chatContext";
import { useConversationsStore } from "../../stores/conversations";
import { TextInput } from "../../ui/TextInput";
import { IconSearch } from "../../ui/icons";
import { useKeptEvents } from "../keptEvents";
import { pinnedMatches, relativeAge, turnsLabel } from "../records";
import { StatGrid } from "../StatTile";
import { useNow } from "../useNow";
import { smoothEntrance, ViewFrame, ViewSection } from "../ViewFrame";

function History() {
  const list = useConversationsStore((s) => s.list);
  const sessionTurns = useChatStore((s) => s.turns.length);
  const pinned = useMemo(() => list.filter((c) => c.pinned).length, [list]);
  const persisted = useMemo(() => list.reduce((sum, c) => sum + c.turn_count, 0), [list]);
  const figures: [number, string][] = [
    [list.length, "conversations"],
    [pinned, "pinned"],
    [persisted, "turns persisted"],
    [sessionTurns, "turns this session"],
  ];
  return (
    <ViewSection title="Conversation history">
      <StatGrid figures={figures} />
    </ViewSection>
  );
}

function Pinned() {
  const pinned = useChatContextStore((s) => s.pinned);
  const [filter, setFilter] = useState("");
  const shown = pinned.filter((attachment) => pinnedMatches(attachment, filter));
  return (
    <ViewSection title={`Pinned attachments (${pinned.length})`}>
      <TextInput
        leading={<IconSearch size={14} />}
        value={filter}
        onChange={(event) => setFilter(event.target.value)}
        placeholder="Filter pinned attachments..."
        aria-label="Filter pinned attachments"
        spellCheck={false}
      />
      {shown.length === 0 ? (
        <p className="vantel-empty-line">
          No pinned attachments. Pin a file from the chat input's attachment picker (@) to keep it riding every send across this session.
        </p>
      ) : (
        <ul className="vantel-record-list">
          {shown.map((attachment) => (
            <li key={attachment.id} className="vantel-record">
              <div className="vantel-record-name">{attachment.display}</div>
              <div className="vantel-record-detail">{attachment.kind === "file" ? attachment.path : `${attachment.kind} attachment`}</div>
            </li>
          ))}
        </ul>
      )}
    </ViewSection>
  );
}

function RecentFiles({ now }: { now: number }) {
  const recent = useChatContextStore((s) => s.recentFiles);
  if (recent.length === 0) return null;
  return (
    <ViewSection title={`Recently opened files (${recent.length})`}>
      <ul className="vantel-record-list">
        {recent.slice(0, 10).map((file) => (
          <li key={file.path} className="vantel-record">
            <div className="vantel-record-title">{lastSegment(file.path)}</div>
            <div className="vantel-record-detail">
              {file.path}
              <span className="vantel-record-age">· {relativeAge(file.ts, now)}</span>
            </div>
          </li>
        ))}
      </ul>
    </ViewSection>
  );
}

function Touches() {
  const touches = useKeptEvents("memory.touch");
  return (
    <ViewSection title="Kestrane memory">
      {touches.length === 0 ? (
        <p className="vantel-empty-line">
          Not yet connected. The headless CLI does not currently emit memory.touch events. When the kestrane adds a persistent memory channel, reads and writes appear here in real time.
        </p>
      ) : (
        <ol className="vantel-record-list">
          {touches.map((touch, index) => {
            const action = touch.action;
            return (
              <m.li
                key={index}
                className={`vantel-touch vantel-touch-${action === "read" ? "read" : "write"}`}
                initial={{ opacity: 0, x: -8 }}
                animate={{ opacity: 1, x: 0 }}
                transition={smoothEntrance()}
              >
                <span className="vantel-touch-action">{action.toUpperCase()}</span>
                <code className="vantel-touch-id">{touch.memory_id}</code>
              </m.li>
            );
          })}
        </ol>
      )}
    </ViewSection>
  );
}

function RecentConversations({ now }: { now: number }) {
  const list = useConversationsStore((s) => s.list);
  if (list.length === 0) return null;
  return (
    <ViewSection title="Recent conversations">
      <ul className="vantel-record-list">
        {list.slice(0, 5).map((conversation) => (
          <li key={conversation.id} className="vantel-record" data-id={conversation.id}>
            <div className="vantel-record-title">
              {conversation.pinned ? "★ " : ""}
              {conversation.title}
            </div>
            <div className="vantel-record-detail">
              {turnsLabel(conversation.turn_count)} · {relativeAge(conversation.updated_at, now)}
            </div>
          </li>
        ))}
      </ul>
    </ViewSection>
  );
}

export default function MemoryView() {
  const now = useNow();
  return (
    <ViewFrame name="MemoryView"
      title="Memory"
      subtitle="What Vantel remembers across launches — conversations, attached files, and operator context. Kestrane-side persistent memory will land here when the engine exposes a memory channel."
    >
      <History />
      <Pinned />
      <RecentFiles now={now} />
      <Touches />
      <RecentConversations now={now} />
    </ViewFrame>
  );
}
