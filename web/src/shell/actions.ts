// The shell's actions, written once: what the palette lists, what the global
// key map runs and what the rail's tabs select all come from this table. An
// action's `hint` is the key it shows ("⌘W"); `keys` are the key values that
// run it while Command or Control is held.
import { useConversationsStore } from "../stores/conversations";
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import type { PanelType, TabId } from "../stores/workspaceTypes";
import { toast } from "../ui/toastStore";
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
  /** When false the palette still lists the action but running it does nothing. */
  enabled?(): boolean;
}

const selectTab = (tab: TabId) => useTabsStore.getState().setActive(tab);

/** Selects the conversation tab and makes a new conversation; a failure is ignored. */
export function newConversation() {
  selectTab("conversation");
  useConversationsStore
    .getState()
    .create()
    .catch(() => {});
}

export const NEW_CONVERSATION: Action = {
  id: "conv:new",
  label: "New conversation",
  hint: "⌘N",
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
    hint: "⌘W",
    keys: ["w", "W"],
    category: "Panel",
    run: () => usePanelsStore.getState().closeFocused(),
  },
  {
    id: "panel:duplicate",
    label: "Duplicate focused panel",
    hint: "⌘\\",
    keys: ["\\"],
    category: "Panel",
    run: () => usePanelsStore.getState().duplicateFocused(),
  },
  {
    id: "panel:split-down",
    label: "Split focused panel into new row below",
    hint: "⌘D",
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

export const RELOAD: Action = {
  id: "app:reload",
  label: "Reload Vantel",
  category: "Help",
  run: () => window.location.reload(),
};

/** The key an action shows, by id; the empty text for an action without one. */
export const hintOf = (id: string): string => actionById(id)?.hint ?? "";

export const actionById = (id: string): Action | undefined =>
  [NEW_CONVERSATION, ...TAB_ACTIONS, ...PANEL_OPEN_ACTIONS, ...PANEL_ACTIONS, TOGGLE_INTERNAL, RELOAD].find(
    (action) => action.id === id,
  );
