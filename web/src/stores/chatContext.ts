// Context attachments: what goes with the next message (pending, in memory
// only), the files that go with every message (pinned, kept) and the recently
// used files (kept). Also the file picker's open flag.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistOptions, type FieldCheck } from "./persisted";

interface AttachmentBase {
  id: string;
  display: string;
  content: string;
}

export interface FileAttachment extends AttachmentBase {
  kind: "file";
  path: string;
  bytes: number;
  pinned: boolean;
}

export interface TerminalAttachment extends AttachmentBase {
  kind: "terminal";
  lines: number;
  capturedAt: number;
}

export interface SnippetAttachment extends AttachmentBase {
  kind: "snippet";
  language?: string;
}

export type Attachment = FileAttachment | TerminalAttachment | SnippetAttachment;

export interface RecentFile {
  path: string;
  ts: number;
}

export type AttachmentPrefix = "file" | "term" | "snip";

export const ATTACHMENT_CAP = 64 * 1024;
/**
 * Files larger than this are not read for editing or attaching at all: the
 * page would hold all of a huge file only to keep its first part.
 */
export const FILE_READ_LIMIT_BYTES = 5 * 1024 * 1024;
export const RECENT_FILES_CAP = 20;
export const CHAT_CONTEXT_KEY = "vantel.chatcontext";

export function makeAttachmentId(prefix: AttachmentPrefix, now = Date.now(), random = Math.random()): string {
  const fraction = random.toString(36).split(".")[1] ?? "";
  return `${prefix}_${fraction.slice(0, 8)}_${now.toString(36)}`;
}

/**
 * Keeps text up to the cap whole; longer text is cut at the cap with a note of
 * how much was left out. A cut that would fall between the two halves of a
 * surrogate pair moves one unit earlier, so the kept text stays valid.
 */
export function truncateAttachment(text: string): string {
  if (text.length <= ATTACHMENT_CAP) return text;
  let end = ATTACHMENT_CAP;
  const last = text.charCodeAt(end - 1);
  const next = text.charCodeAt(end);
  if (last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) end -= 1;
  return `${text.slice(0, end)}\n\n… <truncated: ${text.length - end} more bytes>`;
}

/** The last segment of a path, or the whole path when it has none. */
export function lastSegment(path: string): string {
  const pieces = path.split("/").filter(Boolean);
  return pieces.length ? pieces[pieces.length - 1] : path;
}

export interface ChatContextFields {
  pending: Attachment[];
  pinned: FileAttachment[];
  recentFiles: RecentFile[];
}

export interface ChatContextState extends ChatContextFields {
  add(attachment: Attachment): void;
  remove(id: string): void;
  clearPending(): void;
  pinFile(file: FileAttachment): void;
  unpinFile(path: string): void;
  noteRecentFile(path: string, now?: number): void;
}

const isPinnedList: FieldCheck<FileAttachment[]> = (value) =>
  Array.isArray(value)
    ? value.filter(
        (entry): entry is FileAttachment =>
          !!entry &&
          typeof entry === "object" &&
          entry.kind === "file" &&
          typeof entry.id === "string" &&
          typeof entry.path === "string" &&
          typeof entry.display === "string" &&
          typeof entry.content === "string" &&
          typeof entry.bytes === "number",
      ).map((entry) => ({ ...entry, pinned: true }))
    : undefined;

const isRecentList: FieldCheck<RecentFile[]> = (value) =>
  Array.isArray(value)
    ? value.filter(
        (entry): entry is RecentFile =>
          !!entry && typeof entry === "object" && typeof entry.path === "string" && typeof entry.ts === "number",
      )
    : undefined;

export const createChatContextStore = (getStorage?: () => Storage | null) =>
  create<ChatContextState>()(
    persist(
      (set) => ({
        pending: [],
        pinned: [],
        recentFiles: [],
        add: (attachment) =>
          set((state) =>
            state.pending.some((entry) => entry.id === attachment.id) ? state : { pending: [...state.pending, attachment] },
          ),
        remove: (id) => set((state) => ({ pending: state.pending.filter((entry) => entry.id !== id) })),
        clearPending: () => set({ pending: [] }),
        pinFile: (file) =>
          set((state) =>
            state.pinned.some((entry) => entry.path === file.path)
              ? state
              : { pinned: [...state.pinned, { ...file, pinned: true }] },
          ),
        unpinFile: (path) => set((state) => ({ pinned: state.pinned.filter((entry) => entry.path !== path) })),
        noteRecentFile: (path, now = Date.now()) =>
          set((state) => ({
            recentFiles: [{ path, ts: now }, ...state.recentFiles.filter((entry) => entry.path !== path)].slice(
              0,
              RECENT_FILES_CAP,
            ),
          })),
      }),
      persistOptions<ChatContextState, Pick<ChatContextFields, "pinned" | "recentFiles">>(
        CHAT_CONTEXT_KEY,
        { pinned: isPinnedList, recentFiles: isRecentList },
        getStorage,
      ),
    ),
  );

export const useChatContextStore = createChatContextStore();

export interface FilePickerState {
  open: boolean;
  set(open: boolean): void;
}

export const useFilePickerStore = create<FilePickerState>()((set) => ({
  open: false,
  set: (open) => set({ open }),
}));
