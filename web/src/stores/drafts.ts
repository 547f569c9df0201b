// What the operator has typed and attached but not sent, per conversation,
// kept across switches and restarts and cleared by the send; and the global
// system instruction as edited in Settings and not saved yet.
//
// A draft is kept under the conversation the composer stood for when it was
// typed, which changes the moment the operator asks for another one, not when
// the store answers: a new conversation asked for and not made yet has a slot
// of its own ("new:" and a number), whose draft becomes the conversation's
// once the store has made it.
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
  /** The slot of the new conversation asked for last and not made yet; in memory only. */
  opening: string | null;
  /**
   * Where each settled slot's draft went: the conversation made for it, or
   * null for a new conversation that could not be made. In memory only.
   */
  moved: Record<string, string | null>;
  setText(conversationId: string | null, text: string): void;
  setAttachments(conversationId: string | null, attachments: Attachment[]): void;
  forget(conversationId: string): void;
  /** A new conversation was asked for: the composer stands for its slot from now on. */
  openNew(): string;
  /**
   * The store answered for a slot: its draft becomes that conversation's;
   * without one, it joins the draft of `fallback`, so nothing typed is lost.
   */
  settleNew(slot: string, conversationId: string | null, fallback?: string | null): void;
  /** The slot is no longer asked for (its answer came): the composer follows the active conversation again. */
  closeNew(slot: string): void;
  /** The draft of a conversation that will not open joins the one that opened instead. */
  carry(from: string, to: string): void;
  /**
   * The sent text leaves the draft it was typed in: what was typed after it
   * stays; a draft changed meanwhile stays whole.
   */
  takeSent(key: string, sent: string): void;
  /** Keeps the instruction's edit; null, or the saved text typed back, ends it. */
  editInstruction(text: string | null, saved: string): void;
}

export const EMPTY_DRAFT: Draft = { text: "", attachments: [] };

export const draftKey = (conversationId: string | null) => conversationId ?? "";

export const NEW_SLOT_PREFIX = "new:";
export const isNewSlot = (key: string) => key.startsWith(NEW_SLOT_PREFIX);

/** Where a key's draft is now: the conversation a slot became, else the key itself. */
export function resolveDraftKey(state: Pick<DraftsState, "moved">, key: string): string {
  return state.moved[key] ?? key;
}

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
  return withoutSlots(out);
};

/** Two drafts as one: the text typed into `to` first, then the other's on a line of its own. */
function joined(into: Draft | undefined, from: Draft): Draft {
  if (!into) return from;
  const text = into.text && from.text ? `${into.text}\n${from.text}` : into.text || from.text;
  const ids = new Set(into.attachments.map((item) => item.id));
  return { text, attachments: [...into.attachments, ...from.attachments.filter((item) => !ids.has(item.id))] };
}

/** The map with `from`'s draft joined to `to`'s. */
function carried(drafts: Record<string, Draft>, from: string, to: string): Record<string, Draft> {
  const draft = drafts[from];
  if (!draft || from === to) return drafts;
  const next = withDraft(drafts, to, joined(drafts[to], draft));
  delete next[from];
  return next;
}

/**
 * Slots of new conversations that were still being made when the page went
 * away: their text joins the draft typed before any conversation is known,
 * which start-up gives to the conversation it opens.
 */
function withoutSlots(drafts: Record<string, Draft>): Record<string, Draft> {
  let out = drafts;
  for (const key of Object.keys(drafts)) if (isNewSlot(key)) out = carried(out, key, "");
  return out;
}

/** The map with the draft changed; an empty draft is left out. */
function withDraft(drafts: Record<string, Draft>, key: string, draft: Draft): Record<string, Draft> {
  const next = { ...drafts };
  if (draft.text === "" && draft.attachments.length === 0) delete next[key];
  else next[key] = draft;
  return next;
}

let slots = 0;

export const createDraftsStore = (getStorage?: () => Storage | null) =>
  create<DraftsState>()(
    persist(
      (set) => ({
        drafts: {},
        instruction: null,
        opening: null,
        moved: {},
        editInstruction: (text, saved) => set({ instruction: text === null || text === saved ? null : text }),
        setText: (conversationId, text) =>
          set((state) => {
            const key = resolveDraftKey(state, draftKey(conversationId));
            const draft = state.drafts[key] ?? EMPTY_DRAFT;
            return draft.text === text ? state : { drafts: withDraft(state.drafts, key, { ...draft, text }) };
          }),
        setAttachments: (conversationId, attachments) =>
          set((state) => {
            const key = resolveDraftKey(state, draftKey(conversationId));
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
        openNew: () => {
          slots += 1;
          const slot = `${NEW_SLOT_PREFIX}${slots}`;
          set({ opening: slot });
          return slot;
        },
        settleNew: (slot, conversationId, fallback = null) =>
          set((state) => {
            if (slot in state.moved) return state;
            const to = conversationId ?? resolveDraftKey(state, draftKey(fallback));
            return { drafts: carried(state.drafts, slot, to), moved: { ...state.moved, [slot]: conversationId } };
          }),
        closeNew: (slot) => set((state) => (state.opening === slot ? { opening: null } : state)),
        carry: (from, to) => set((state) => (from === to || !state.drafts[from] ? state : { drafts: carried(state.drafts, from, to) })),
        takeSent: (key, sent) =>
          set((state) => {
            const at = resolveDraftKey(state, key);
            const draft = state.drafts[at];
            if (!draft || !draft.text.startsWith(sent)) return state;
            return { drafts: withDraft(state.drafts, at, { ...draft, text: draft.text.slice(sent.length).replace(/^\s+/, "") }) };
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
