// What the operator has typed and attached but not sent, per conversation,
// kept across switches and restarts and cleared by the send; and the global
// system instruction as edited in Settings and not saved yet.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import type { Attachment } from "./chatContext";
import { isStringOrNull, persistOptions, type FieldCheck } from "./persisted";

export const DRAFTS_KEY = "vantel.drafts";

export interface Draft {
  text: string;
  /** The attachments waiting to go with the next message. */
  attachments: Attachment[];
}

export interface DraftsFields {
  /** By conversation id; "" holds the draft typed before any conversation exists. */
  drafts: Record<string, Draft>;
  /**
   * The system instruction as typed and not saved, kept, marked, until it
   * is saved or discarded; null when there is no such edit.
   */
  instruction: string | null;
}

export interface DraftsState extends DraftsFields {
  setText(conversationId: string | null, text: string): void;
  setAttachments(conversationId: string | null, attachments: Attachment[]): void;
  forget(conversationId: string): void;
  /** Keeps the instruction's edit; null, or the saved text typed back, ends it. */
  editInstruction(text: string | null, saved: string): void;
}

export const EMPTY_DRAFT: Draft = { text: "", attachments: [] };

export const draftKey = (conversationId: string | null) => conversationId ?? "";

const isAttachment = (value: unknown): value is Attachment => {
  if (!value || typeof value !== "object") return false;
  const entry = value as Record<string, unknown>;
  if (typeof entry.id !== "string" || typeof entry.display !== "string" || typeof entry.content !== "string") return false;
  switch (entry.kind) {
    case "file":
      return typeof entry.path === "string" && typeof entry.bytes === "number" && typeof entry.pinned === "boolean";
    case "terminal":
      return typeof entry.lines === "number" && typeof entry.capturedAt === "number";
    case "snippet":
      return entry.language === undefined || typeof entry.language === "string";
    default:
      return false;
  }
};

/** Drafts whose text is a string; attachments of the wrong shape are dropped. */
const isDraftMap: FieldCheck<Record<string, Draft>> = (value) => {
  if (!value || typeof value !== "object" || Array.isArray(value)) return undefined;
  const out: Record<string, Draft> = {};
  for (const [id, draft] of Object.entries(value as Record<string, unknown>)) {
    if (!draft || typeof draft !== "object") continue;
    const { text, attachments } = draft as { text?: unknown; attachments?: unknown };
    if (typeof text !== "string") continue;
    out[id] = { text, attachments: Array.isArray(attachments) ? attachments.filter(isAttachment) : [] };
  }
  return out;
};

/** The map with the draft changed; an empty draft is left out. */
function withDraft(drafts: Record<string, Draft>, key: string, draft: Draft): Record<string, Draft> {
  const next = { ...drafts };
  if (draft.text === "" && draft.attachments.length === 0) delete next[key];
  else next[key] = draft;
  return next;
}

export const createDraftsStore = (getStorage?: () => Storage | null) =>
  create<DraftsState>()(
    persist(
      (set) => ({
        drafts: {},
        instruction: null,
        editInstruction: (text, saved) => set({ instruction: text === null || text === saved ? null : text }),
        setText: (conversationId, text) =>
          set((state) => {
            const key = draftKey(conversationId);
            const draft = state.drafts[key] ?? EMPTY_DRAFT;
            return draft.text === text ? state : { drafts: withDraft(state.drafts, key, { ...draft, text }) };
          }),
        setAttachments: (conversationId, attachments) =>
          set((state) => {
            const key = draftKey(conversationId);
            const draft = state.drafts[key] ?? EMPTY_DRAFT;
            return draft.attachments === attachments
              ? state
              : { drafts: withDraft(state.drafts, key, { ...draft, attachments }) };
          }),
        forget: (conversationId) =>
          set((state) => {
            if (!(conversationId in state.drafts)) return state;
            const drafts = { ...state.drafts };
            delete drafts[conversationId];
            return { drafts };
          }),
      }),
      persistOptions<DraftsState, DraftsFields>(
        DRAFTS_KEY,
        { drafts: isDraftMap, instruction: isStringOrNull },
        getStorage,
      ),
    ),
  );

export const useDraftsStore = createDraftsStore();
