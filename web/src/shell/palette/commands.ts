// The palette's list: the shell's actions from the action table, one command
// per recent conversation, bookmark and roster variant, then the content hits
// of a search; and the filter the operator's query applies to them.
import { pageStores, setVariant } from "../../chat/session";
import type { Bookmark } from "../../stores/bookmarks";
import { hostOf } from "../../stores/address";
import type { Conversation, SearchHit } from "../../stores/conversations";
import { usePanelsStore } from "../../stores/panels";
import type { RosterVariant } from "../../stores/variants";
import { PANEL_ORDERS } from "../../stores/workspaceTypes";
import { toast } from "../../ui/toastStore";
import { actionById, panelOpenActionId, showConversation, tabActionId, type Action } from "../actions";
import { RAIL_TABS } from "../registry";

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

/** The commands made from one of the stores' lists. */
type CommandSource = (sources: CommandSources) => PaletteCommand[];

const recentConversations: CommandSource = ({ conversations }) =>
  conversations.slice(0, RECENT_CONVERSATIONS).map((conversation) => ({
    id: `conv:${conversation.id}`,
    label: `Switch to · ${conversation.title}`,
    hint: countText(conversation.turn_count, "turn"),
    category: "Conversation",
    run: () => showConversation(conversation.id),
  }));

const bookmarkCommands: CommandSource = ({ bookmarks }) =>
  bookmarks.map((bookmark) => ({
    id: `browse:${bookmark.id}`,
    label: `Browse · ${bookmark.title}`,
    hint: hostOf(bookmark.url),
    category: "Browser",
    run: () => usePanelsStore.getState().addPanel("browser", true, { url: bookmark.url }),
  }));

const variantCommands: CommandSource = ({ variants }) =>
  variants.map((variant) => ({
    id: `variant:${variant.label}`,
    label: `Switch to variant ${variant.label}`,
    hint: variant.description,
    category: "Variant",
    // Only what the HUD shows changes: the model sent stays the operator's override.
    run: () => {
      setVariant(pageStores, variant.label);
      toast.info(`Variant set to ${variant.label}`);
    },
  }));

/** The palette's order: the shell's actions by id, and the places of the commands made from the stores' lists. */
export const PALETTE_ORDER: readonly (string | CommandSource)[] = [
  "conv:new",
  recentConversations,
  "list:show",
  ...RAIL_TABS.map((tab) => tabActionId(tab.id)),
  ...PANEL_ORDERS.palette.map(panelOpenActionId),
  bookmarkCommands,
  variantCommands,
  "panel:close",
  "panel:duplicate",
  "panel:split-down",
  "settings:toggle-internal",
  "help:shortcuts",
  "app:reload",
];

// Resolved when the module loads, so an id that names no action throws at once.
const PALETTE: readonly (Action | CommandSource)[] = PALETTE_ORDER.map((entry) => (typeof entry === "string" ? actionById(entry) : entry));

/** The command list in the palette's order. */
export function buildCommands(sources: CommandSources): PaletteCommand[] {
  return PALETTE.flatMap((entry) => (typeof entry === "function" ? entry(sources) : [asCommand(entry)]));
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
    run: () => showConversation(hit.conversation_id, hit.turn_id),
  };
}

/** Content hits start at this many characters of trimmed query, after this pause. */
export const HIT_MIN_CHARS = 2;
export const HIT_DELAY_MS = 140;
export const HIT_LIMIT = 12;
