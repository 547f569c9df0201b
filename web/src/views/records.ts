// What the Memory and Datasets views compute from the kept records.
import type { Attachment } from "../stores/chatContext";
import type { Conversation } from "../stores/conversations";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
export const DAY = 24 * HOUR;

/** How long ago a time was, in the largest whole unit: "just now", "5m ago", "3h ago", "2d ago". */
export function relativeAge(then: number, now: number): string {
  const age = now - then;
  if (age < MINUTE) return "just now";
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h ago`;
  return `${Math.floor(age / DAY)}d ago`;
}

/** "1 turn", else "N turns" (zero included). */
export const turnsLabel = (count: number) => `${count} turn${count === 1 ? "" : "s"}`;

export interface CorpusFigures {
  conversations: number;
  turns: number;
  chars: number;
  days: number;
}

/**
 * The local corpus in figures. The character count is an estimate from
 * the previews (each preview's length once per turn); the history reaches back
 * to the oldest conversation with a creation time.
 */
export function corpusFigures(list: readonly Conversation[], now: number): CorpusFigures {
  let turns = 0;
  let chars = 0;
  let oldest = now;
  for (const conversation of list) {
    turns += conversation.turn_count;
    chars += (conversation.preview?.length ?? 0) * conversation.turn_count;
    if (conversation.created_at !== 0 && conversation.created_at < oldest) oldest = conversation.created_at;
  }
  return { conversations: list.length, turns, chars, days: Math.max(0, Math.floor((now - oldest) / DAY)) };
}

/** Whether a pinned attachment passes the filter: by its display text or, for a file, its path, whatever the case. */
export function pinnedMatches(attachment: Attachment, filter: string): boolean {
  if (filter === "") return true;
  const needle = filter.toLowerCase();
  if (attachment.display.toLowerCase().includes(needle)) return true;
  return attachment.kind === "file" && attachment.path.toLowerCase().includes(needle);
}

export const DB_FILE = "vantel.db";
/** Where the store lies on a Linux system with the default data folder, for when the native side cannot say. */
export const DEFAULT_DB_PATH = `~/.local/share/com.draxe.vantel/${DB_FILE}`;

/** The database file's path under the data folder, with the home folder written as "~". */
export function storagePath(dataDir: string, home: string | null): string {
  const dir = dataDir.replace(/\/+$/, "") || "/";
  const base = home ? home.replace(/\/+$/, "") : "";
  let shown = dir;
  if (base && (dir === base || dir.startsWith(`${base}/`))) shown = `~${dir.slice(base.length)}`;
  return `${shown.replace(/\/$/, "")}/${DB_FILE}`;
}
