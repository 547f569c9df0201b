// The shell's actions, written once: what the palette lists, what the global
// key map runs and what the rail's tabs select all come from this table. An
// action's `hint` is the key it shows ("Ctrl+W"); `keys` are the key values that
// run it while Command or Control is held.
import { copyText } from "../chat/clipboard";
import { focusComposer } from "../chat/composerFocus";
import { keyLabel } from "../ui/keyLabel";
import { openConversation } from "../chat/list/conversations";
import { engineApi } from "../ipc/engine";
import { errorText } from "../ipc/errors";
import { useConversationsStore, type Conversation } from "../stores/conversations";
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import type { PanelType, TabId } from "../stores/workspaceTypes";
import { toast } from "../ui/toastStore";
import { usePaletteStore, useShortcutHelpStore } from "./palette/dialogStores";
import { PANEL_TYPES, RAIL_TABS, railDigit } from "./registry";

export interface Action {
  /** The palette command id ("tab:terminal", "panel:close"). */
  id: string;
  label: string;
  category: string;
  hint?: string;
  /** `KeyboardEvent.key` values that run the action with Command or Control held; Shift is ignored unless `shift` is set. */
  keys?: readonly string[];
  /** The keys act only while Shift is held. */
  shift?: true;
  run(): void;
}

const selectTab = (tab: TabId) => useTabsStore.getState().setActive(tab);

/** Selects the conversation tab and makes a new conversation; a failure is shown. */
export function newConversation() {
  selectTab("conversation");
  focusComposer();
  useConversationsStore
    .getState()
    .create()
    .then(focusComposer, (error: unknown) => toast.error(`New conversation failed: ${errorText(error)}`));
}

export const NEW_CONVERSATION: Action = {
  id: "conv:new",
  label: "New conversation",
  hint: keyLabel("N"),
  keys: ["n", "N"],
  category: "Conversation",
  run: newConversation,
};

/** One per rail tab, in rail order; the first ten take the digit keys 1 to 9 and 0. */
export const TAB_ACTIONS: readonly Action[] = RAIL_TABS.map((tab, index) => {
  const digit = railDigit(index);
  return {
    id: `tab:${tab.id}`,
    label: `Go to ${tab.label}`,
    category: "Navigate",
    ...(tab.key ? { hint: tab.key } : {}),
    ...(digit !== null ? { keys: [digit] } : {}),
    run: () => selectTab(tab.id),
  };
});

/** The palette's order of the panel types. */
const PANEL_OPEN_ORDER: readonly PanelType[] = ["ai", "terminal", "farm", "code", "workflow", "browser"];

export const PANEL_OPEN_ACTIONS: readonly Action[] = PANEL_OPEN_ORDER.map((type) => ({
  id: `panel-open:${type}`,
  label: `Open ${PANEL_TYPES[type].title} panel`,
  category: "Panel",
  run: () => usePanelsStore.getState().addPanel(type, true),
}));

export const PANEL_ACTIONS: readonly Action[] = [
  {
    id: "panel:close",
    label: "Close focused panel",
    hint: keyLabel("W"),
    keys: ["w", "W"],
    category: "Panel",
    run: () => usePanelsStore.getState().closeFocused(),
  },
  {
    id: "panel:duplicate",
    label: "Duplicate focused panel",
    hint: keyLabel("\\"),
    keys: ["\\"],
    category: "Panel",
    run: () => usePanelsStore.getState().duplicateFocused(),
  },
  {
    id: "panel:split-down",
    label: "Split focused panel into new row below",
    hint: keyLabel("D"),
    keys: ["d", "D"],
    category: "Panel",
    run: () => usePanelsStore.getState().splitFocusedDown(),
  },
];

export const TOGGLE_INTERNAL: Action = {
  id: "settings:toggle-internal",
  label: "Toggle internal lane aliases",
  category: "Settings",
  run: () => {
    useTabsStore.getState().toggleInternal();
    toast.info("Toggled internal aliases");
  },
};

export const SHOW_SHORTCUTS: Action = {
  id: "help:shortcuts",
  label: "Show keyboard shortcuts",
  hint: keyLabel("/"),
  keys: ["/", "?"],
  category: "Help",
  run: () => useShortcutHelpStore.getState().toggle(),
};

export const RELOAD: Action = {
  id: "app:reload",
  label: "Reload Vantel",
  category: "Help",
  run: () => window.location.reload(),
};

/** Selects the conversation tab and shows a conversation; a failure is ignored (the loader reports it). */
export function showConversation(id: string) {
  selectTab("conversation");
  openConversation(id).catch(() => {});
}

const activeConversation = (): Conversation | undefined => {
  const { list, activeId } = useConversationsStore.getState();
  return activeId === null ? undefined : list.find((entry) => entry.id === activeId);
};

/** Pins or unpins the active conversation; nothing without one in the list. */
export async function togglePinned(): Promise<void> {
  const conversation = activeConversation();
  if (!conversation) return;
  const was = conversation.pinned;
  try {
    await useConversationsStore.getState().setPinned(conversation.id, !was);
    toast.info(`${was ? "Unpinned" : "Pinned"} "${conversation.title}"`);
  } catch (error) {
    toast.error(`Pin failed: ${errorText(error)}`);
  }
}

/** Puts the active conversation on the clipboard as Markdown. */
export async function copyActiveAsMarkdown(): Promise<void> {
  const { activeId, list, formatAsMarkdown } = useConversationsStore.getState();
  if (activeId === null) return;
  try {
    const text = await formatAsMarkdown(activeId);
    await copyText(text);
    const title = list.find((entry) => entry.id === activeId)?.title ?? "";
    toast.success(`Copied "${title}" as markdown`);
  } catch (error) {
    toast.error(`Export failed: ${errorText(error)}`);
  }
}

/**
 * The conversation one step before (-1) or after (+1) the active one, wrapping
 * around; the first when the active one is not listed, null for an empty list.
 */
export function neighbourConversation(list: readonly Pick<Conversation, "id">[], activeId: string | null, step: -1 | 1): string | null {
  const n = list.length;
  if (n === 0) return null;
  const i = list.findIndex((entry) => entry.id === activeId);
  if (i < 0) return list[0].id;
  return list[(i + step + n) % n].id;
}

const stepConversation = (step: -1 | 1) => {
  const { list, activeId } = useConversationsStore.getState();
  const target = neighbourConversation(list, activeId, step);
  if (target !== null) showConversation(target);
};

/** Actions that only the keyboard reaches: the palette lists the commands of its own list. */
export const TOGGLE_PALETTE: Action = {
  id: "palette:toggle",
  label: "Open command palette",
  hint: keyLabel("K"),
  keys: ["k", "K"],
  category: "Help",
  run: () => usePaletteStore.getState().toggle(),
};

export const PIN_ACTIVE: Action = {
  id: "conv:pin",
  label: "Pin/unpin active conversation",
  hint: keyLabel("P", true),
  keys: ["P", "p"],
  shift: true,
  category: "Conversation",
  run: () => void togglePinned(),
};

export const STOP_CHAT: Action = {
  id: "chat:stop",
  label: "Stop running chat",
  hint: keyLabel("."),
  keys: ["."],
  category: "Conversation",
  // The answer and a failure are both ignored: the run's end arrives as events.
  run: () => void engineApi.abort(),
};

export const COPY_MARKDOWN: Action = {
  id: "conv:copy-markdown",
  label: "Copy active conversation as markdown",
  hint: keyLabel("E"),
  keys: ["e", "E"],
  category: "Conversation",
  run: () => void copyActiveAsMarkdown(),
};

export const PREVIOUS_CONVERSATION: Action = {
  id: "conv:previous",
  label: "Previous conversation",
  hint: keyLabel("["),
  keys: ["["],
  category: "Conversation",
  run: () => stepConversation(-1),
};

export const NEXT_CONVERSATION: Action = {
  id: "conv:next",
  label: "Next conversation",
  hint: keyLabel("]"),
  keys: ["]"],
  category: "Conversation",
  run: () => stepConversation(1),
};

/** The global key map's actions in the order its tests run: the first match acts. */
export const KEYED_ACTIONS: readonly Action[] = [
  TOGGLE_PALETTE,
  SHOW_SHORTCUTS,
  ...PANEL_ACTIONS,
  PIN_ACTIVE,
  NEW_CONVERSATION,
  STOP_CHAT,
  COPY_MARKDOWN,
  PREVIOUS_CONVERSATION,
  NEXT_CONVERSATION,
  ...TAB_ACTIONS,
].filter((action) => action.keys !== undefined);

const ALL_ACTIONS: readonly Action[] = [
  NEW_CONVERSATION,
  ...TAB_ACTIONS,
  ...PANEL_OPEN_ACTIONS,
  ...PANEL_ACTIONS,
  TOGGLE_INTERNAL,
  SHOW_SHORTCUTS,
  RELOAD,
  TOGGLE_PALETTE,
  PIN_ACTIVE,
  STOP_CHAT,
  COPY_MARKDOWN,
  PREVIOUS_CONVERSATION,
  NEXT_CONVERSATION,
];

/** The key an action shows, by id; the empty text for an action without one. */
export const hintOf = (id: string): string => actionById(id)?.hint ?? "";

export const actionById = (id: string): Action | undefined => ALL_ACTIONS.find((action) => action.id === id);
