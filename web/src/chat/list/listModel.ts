// What the conversation list computes from the store's records: stored turns
// as chat turns, day groups, relative times, the filter with its content hits,
// the workspace chip's short path and the Code panel's folder.
import type { AttachmentSummary, ChatTurn } from "../../stores/chat";
import type { Unfinished } from "../../stores/chatRun";
import { isRetried, readUnfinished, type Conversation, type StoredTurn } from "../../stores/conversations";

export interface TurnMetaRead {
  attachments?: AttachmentSummary[];
  planPrompt?: true;
  planResponse?: true;
  unfinished?: Unfinished;
}

/** Reads a stored turn's meta; text that is not a JSON object counts as none. */
export function readTurnMeta(metaJson: string | null | undefined): TurnMetaRead {
  if (!metaJson) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(metaJson);
  } catch {
    return {};
  }
  if (!parsed || typeof parsed !== "object") return {};
  const meta = parsed as Record<string, unknown>;
  const out: TurnMetaRead = {};
  if (Array.isArray(meta.attachments)) out.attachments = meta.attachments as AttachmentSummary[];
  if (meta.planPrompt === true) out.planPrompt = true;
  if (meta.planResponse === true) out.planResponse = true;
  const unfinished = readUnfinished(metaJson);
  if (unfinished) out.unfinished = unfinished;
  return out;
}

export function chatTurnFromStored(turn: StoredTurn): ChatTurn {
  const out: ChatTurn = {
    id: turn.id,
    role: turn.role === "user" ? "user" : "assistant",
    content: turn.content,
    tools: [],
    timestamp: turn.ts,
    ...readTurnMeta(turn.meta_json),
  };
  if (turn.reasoning !== null && turn.reasoning !== undefined) out.reasoning = turn.reasoning;
  return out;
}

/** The stored turns as the screen shows them: in position order, without the attempts a Retry replaced. */
export const chatTurnsFromStored = (turns: StoredTurn[]) =>
  [...turns]
    .sort((a, b) => a.position - b.position)
    .filter((turn) => !isRetried(turn.meta_json))
    .map(chatTurnFromStored);

const DAY = 86_400_000;

export type GroupLabel = "Pinned" | "Today" | "Yesterday" | "This week" | "Older";

export interface ConversationGroupData {
  label: GroupLabel;
  items: Conversation[];
}

export function dayGroup(updatedAt: number, now: number): Exclude<GroupLabel, "Pinned"> {
  const midnight = new Date(now);
  midnight.setHours(0, 0, 0, 0);
  const today = midnight.getTime();
  if (updatedAt >= today) return "Today";
  if (updatedAt >= today - DAY) return "Yesterday";
  if (now - updatedAt <= 7 * DAY) return "This week";
  return "Older";
}

/** Pinned first, then the others by day, each in list order; empty groups left out. */
export function groupConversations(list: readonly Conversation[], now: number): ConversationGroupData[] {
  const groups: ConversationGroupData[] = (["Pinned", "Today", "Yesterday", "This week", "Older"] as const).map((label) => ({
    label,
    items: [],
  }));
  const byLabel = new Map(groups.map((group) => [group.label, group]));
  for (const conversation of list) {
    byLabel.get(conversation.pinned ? "Pinned" : dayGroup(conversation.updated_at, now))!.items.push(conversation);
  }
  return groups.filter((group) => group.items.length > 0);
}

export function relativeTime(updatedAt: number, now: number): string {
  const age = now - updatedAt;
  if (age < 60_000) return "just now";
  if (age < 3_600_000) return `${Math.floor(age / 60_000)}m`;
  if (age < DAY) return `${Math.floor(age / 3_600_000)}h`;
  const date = new Date(updatedAt);
  return `${date.getMonth() + 1}/${date.getDate()}`;
}

export const filterText = (filter: string) => filter.trim().toLowerCase();

export type FilterMatch = "all" | "text" | "content" | "none";

/** How a conversation passes the filter: by title or preview, only through the content hits, or not at all. */
export function filterMatch(conversation: Conversation, filter: string, hits: ReadonlySet<string>): FilterMatch {
  const text = filterText(filter);
  if (!text) return "all";
  if (conversation.title.toLowerCase().includes(text) || (conversation.preview ?? "").toLowerCase().includes(text)) {
    return "text";
  }
  return hits.has(conversation.id) ? "content" : "none";
}

export function shortenWorkspacePath(path: string, home: string | null): string {
  let shown = path;
  if (home && (path === home || path.startsWith(`${home}/`))) shown = `~${path.slice(home.length)}`;
  const pieces = shown.split("/").filter(Boolean);
  if (pieces.length <= 2) return shown;
  return `${pieces[0] === "~" ? "~" : ""}/${pieces.slice(-2).join("/")}`;
}

export const OUTSIDE_HOME = "Workspace is outside home — Code tab can't browse there";

/** The Code panel's folder (relative to home) for a workspace path, or null when it lies outside home. */
export function codeRootFor(path: string, home: string | null): string | null {
  if (home && path.startsWith(`${home}/`)) return path.slice(home.length + 1);
  if (home && path === home) return ".";
  if (path.startsWith("~/")) return path.slice(2);
  if (path === "~") return ".";
  if (path.startsWith("/")) return null;
  return path;
}

/** The mark a fork's title ends with; the row shows it whole however long the title. */
export const FORK_SUFFIX = " · fork";

/** A title split into the part that may be cut and the fork mark that may not. */
export function titleParts(title: string): [string, string] {
  return title.endsWith(FORK_SUFFIX) && title.length > FORK_SUFFIX.length
    ? [title.slice(0, -FORK_SUFFIX.length), FORK_SUFFIX]
    : [title, ""];
}

/**
 * A turn's text as the list's one-line preview: plain words, without the
 * Markdown that would show as raw signs (fences, headings, emphasis, links,
 * table bars, list marks), its lines joined by spaces.
 */
export function plainPreview(markdown: string): string {
  return markdown
    .replace(/```[^\n]*\n?/g, " ")
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/^\s{0,3}(#{1,6}|>|[-*+]|\d+[.)])\s+/gm, "")
    .replace(/^\s*\|?\s*:?-{3,}:?\s*(\|\s*:?-{3,}:?\s*)*\|?\s*$/gm, " ")
    .replace(/\|/g, " ")
    .replace(/(\*\*|\*|~~|`)(?=\S)([^]*?\S)\1/g, "$2")
    // Underscores mark emphasis only at a word's edges, not inside a name.
    .replace(/(?<!\w)(__|_)(?=\S)([^]*?\S)\1(?!\w)/g, "$2")
    .replace(/`/g, "")
    .replace(/\s+/g, " ")
    .trim();
}
