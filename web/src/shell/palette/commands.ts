// The palette's list: the shell's actions from the action table, one command
// per recent conversation, bookmark and roster variant, then the content hits
// of a search; and the filter the operator's query applies to them.
import { pageStores, setVariant } from "../../chat/session";
import type { Bookmark } from "../../stores/bookmarks";
import { hostOf } from "../../stores/address";
import type { Conversation, SearchHit } from "../../stores/conversations";
import { usePanelsStore } from "../../stores/panels";
import type { RosterVariant } from "../../stores/variants";
import { toast } from "../../ui/toastStore";
import {
  NEW_CONVERSATION,
  PANEL_ACTIONS,
  PANEL_OPEN_ACTIONS,
  RELOAD,
  SHOW_SHORTCUTS,
  TAB_ACTIONS,
  TOGGLE_INTERNAL,
  showConversation,
  type Action,
} from "../actions";

export interface PaletteCommand {
  id: string;
  label: string;
  hint?: string;
  category: string;
  run(): void;
}

export interface CommandSources {
  conversations: readonly Conversation[];
  bookmarks: readonly Bookmark[];
  variants: readonly RosterVariant[];
}

export const RECENT_CONVERSATIONS = 5;

const asCommand = ({ id, label, hint, category, run }: Action): PaletteCommand => (hint ? { id, label, hint, category, run } : { id, label, category, run });

export const countText = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The command list in the palette's order. */
export function buildCommands({ conversations, bookmarks, variants }: CommandSources): PaletteCommand[] {
  return [
    asCommand(NEW_CONVERSATION),
    ...conversations.slice(0, RECENT_CONVERSATIONS).map((conversation) => ({
      id: `conv:${conversation.id}`,
      label: `Switch to · ${conversation.title}`,
      hint: countText(conversation.turn_count, "turn"),
      category: "Conversation",
      run: () => showConversation(conversation.id),
    })),
    ...TAB_ACTIONS.map(asCommand),
    ...PANEL_OPEN_ACTIONS.map(asCommand),
    ...bookmarks.map((bookmark) => ({
      id: `browse:${bookmark.id}`,
      label: `Browse · ${bookmark.title}`,
      hint: hostOf(bookmark.url),
      category: "Browser",
      run: () => usePanelsStore.getState().addPanel("browser", true, { url: bookmark.url }),
    })),
    ...variants.map((variant) => ({
      id: `variant:${variant.label}`,
      label: `Switch to variant ${variant.label}`,
      hint: variant.description,
      category: "Variant",
      // Only what the HUD shows changes: the model sent stays the operator's override.
      run: () => {
        setVariant(pageStores, variant.label);
        toast.info(`Variant set to ${variant.label}`);
      },
    })),
    ...PANEL_ACTIONS.map(asCommand),
    asCommand(TOGGLE_INTERNAL),
    asCommand(SHOW_SHORTCUTS),
    asCommand(RELOAD),
  ];
}

/** The query as the filter reads it. */
export const normalizeQuery = (query: string) => query.trim().toLowerCase();

/** The commands whose label, category or hint contains the query; all of them for an empty query. */
export function filterCommands(commands: readonly PaletteCommand[], query: string): readonly PaletteCommand[] {
  const q = normalizeQuery(query);
  if (q === "") return commands;
  return commands.filter(
    (command) =>
      command.label.toLowerCase().includes(q) ||
      command.category.toLowerCase().includes(q) ||
      (command.hint !== undefined && command.hint.toLowerCase().includes(q)),
  );
}

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

/** How long ago a time was: "now", then whole minutes, hours or days. */
export function ageText(ms: number): string {
  if (ms < MINUTE) return "now";
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)}m ago`;
  if (ms < DAY) return `${Math.floor(ms / HOUR)}h ago`;
  return `${Math.floor(ms / DAY)}d ago`;
}

/** Removes the search's highlight marks from a snippet. */
export const unmark = (snippet: string) => snippet.replace(/[⟦⟧]/g, "");

/** A content hit as a palette row. */
export function hitCommand(hit: SearchHit, now: number): PaletteCommand {
  return {
    id: `hit:${hit.turn_id}`,
    label: unmark(hit.snippet),
    hint: `${hit.conversation_title} · ${ageText(now - hit.ts)}`,
    category: hit.role === "user" ? "You said" : "DraxeLM said",
    run: () => showConversation(hit.conversation_id),
  };
}

/** Content hits start at this many characters of trimmed query, after this pause. */
export const HIT_MIN_CHARS = 2;
export const HIT_DELAY_MS = 140;
export const HIT_LIMIT = 12;
