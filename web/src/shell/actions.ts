// The shell's actions, written once: what the palette lists, what the global
// key map runs, what the shortcut help and the tooltips show and what the
// rail's tabs select all come from this table. Each action is declared by
// `defineAction`; the palette's and the help's orders are lists of ids that
// resolve through it, and an id that names no action throws. An action's
// `keys` are the key values that run it while Command or Control is held, and
// its `hint`, the key it shows ("Ctrl+W"), and its `tip`, the key a tooltip
// names with the terminal's form of it ("Ctrl+W; Ctrl+Shift+W in the
// terminal"), are made from them, so that a key is written once and no label
// can name another key than the one that acts.
import { focusComposer } from "../chat/composerFocus";
import { revealTurn } from "../chat/revealTurn";
import { pageStores } from "../chat/session";
import { stopChat } from "../chat/stopChat";
import { keyTip, keysLabel } from "../ui/keyLabel";
import { copyConversationMarkdown, openConversation, openNewConversation } from "../chat/list/conversations";
import { errorText } from "../ipc/errors";
import { useConversationsStore, type Conversation } from "../stores/conversations";
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import { PANEL_TYPES, type PanelType, type TabId } from "../stores/workspaceTypes";
import { toast } from "../ui/toastStore";
import { usePaletteStore, useShortcutHelpStore } from "./palette/dialogStores";
import { toggleConversationList } from "./listDrawer";
import { focusFocusedPanel } from "./panelFocus";
import { RAIL_TABS, railDigit } from "./registry";

export interface Action {
  /** The palette command id ("tab:terminal", "panel:close"). */
  id: string;
  label: string;
  category: string;
  /** The key the action shows; made from `keys` unless the definition names it. */
  hint?: string;
  /** The keys as a tooltip names them, in the terminal too; made from `keys`. */
  tip?: string;
  /**
   * `KeyboardEvent.key` values that run the action with Command or Control
   * held; Shift is ignored unless `shift` is set. A digit or sign also runs it
   * from its key's place, whatever the layout prints there (see keyMap).
   */
  keys?: readonly string[];
  /** The keys act only while Shift is held. */
  shift?: true;
  run(): void;
}

const TABLE = new Map<string, Action>();

/**
 * Adds an action to the table; a second action with the same id throws. An
 * action that keys run shows the label of its first key unless it names a hint
 * of its own, which is for an action no key runs or one whose label is not its
 * first key's.
 */
export function defineAction(definition: Action): Action {
  if (TABLE.has(definition.id)) throw new Error(`The action ${definition.id} is defined twice`);
  const { hint, keys, shift } = definition;
  const action =
    keys === undefined
      ? definition
      : { ...definition, hint: hint ?? keysLabel(keys, shift), tip: keyTip(keys[0].toUpperCase(), shift) };
  TABLE.set(action.id, action);
  return action;
}

/** The action of `id`; an id that names no action throws, so no list can lose an action in silence. */
export function actionById(id: string): Action {
  const action = TABLE.get(id);
  if (!action) throw new Error(`No action has the id ${id}`);
  return action;
}

/** Every action, in the order they were defined. */
export const allActions = (): readonly Action[] => [...TABLE.values()];

/** The key an action shows, by id; the empty text for an action without one. */
export const hintOf = (id: string): string => actionById(id).hint ?? "";

/** The keys of an action as its tooltips name them, by id; the empty text for an action no key runs. */
export const tipOf = (id: string): string => actionById(id).tip ?? "";

/** The id of the action that selects a rail tab. */
export const tabActionId = (tab: TabId) => `tab:${tab}`;
/** The id of the action that opens a panel of a type. */
export const panelOpenActionId = (type: PanelType) => `panel-open:${type}`;

const selectTab = (tab: TabId) => useTabsStore.getState().setActive(tab);

/** Selects the conversation tab and makes a new conversation; a failure is shown. */
export function newConversation() {
  selectTab("conversation");
  focusComposer({ now: true });
  openNewConversation().then(() => focusComposer(), (error: unknown) => toast.error(`New conversation failed: ${errorText(error)}`));
}

defineAction({
  id: "conv:new",
  label: "New conversation",
  keys: ["n", "N"],
  category: "Conversation",
  run: newConversation,
});

defineAction({
  id: "list:show",
  label: "Show conversation list",
  keys: ["b", "B"],
  category: "Conversation",
  run: () => toggleConversationList(),
});

// One per rail tab; the first ten take the digit keys 1 to 9 and 0.
RAIL_TABS.forEach((tab, index) => {
  const digit = railDigit(index);
  defineAction({
    id: tabActionId(tab.id),
    label: `Go to ${tab.label}`,
    category: "Navigate",
    ...(digit !== null ? { keys: [digit] } : {}),
    run: () => selectTab(tab.id),
  });
});

for (const type of Object.keys(PANEL_TYPES) as PanelType[]) {
  defineAction({
    id: panelOpenActionId(type),
    label: `Open ${PANEL_TYPES[type].title} panel`,
    category: "Panel",
    run: () => {
      usePanelsStore.getState().addPanel(type, true);
      focusFocusedPanel();
    },
  });
}

defineAction({
  id: "panel:close",
  label: "Close focused panel",
  keys: ["w", "W"],
  category: "Panel",
  run: () => usePanelsStore.getState().closeFocused(),
});

defineAction({
  id: "panel:duplicate",
  label: "Duplicate focused panel",
  keys: ["\\"],
  category: "Panel",
  run: () => usePanelsStore.getState().duplicateFocused(),
});

defineAction({
  id: "panel:split-down",
  label: "Split focused panel into new row below",
  keys: ["d", "D"],
  category: "Panel",
  run: () => usePanelsStore.getState().splitFocusedDown(),
});

defineAction({
  id: "settings:toggle-internal",
  label: "Toggle internal lane aliases",
  category: "Settings",
  run: () => {
    useTabsStore.getState().toggleInternal();
    toast.info("Toggled internal aliases");
  },
});

defineAction({
  id: "help:shortcuts",
  label: "Show keyboard shortcuts",
  keys: ["/", "?"],
  category: "Help",
  run: () => useShortcutHelpStore.getState().toggle(),
});

defineAction({
  id: "app:reload",
  label: "Reload Vantel",
  category: "Help",
  run: () => window.location.reload(),
});

/**
 * Selects the conversation tab and shows a conversation, at `turnId` when
 * given (else at its end); a failure is ignored (the loader reports it).
 */
export function showConversation(id: string, turnId: string | null = null) {
  revealTurn(turnId);
  selectTab("conversation");
  // The operator goes there to write in it: the cursor goes to its composer.
  focusComposer();
  openConversation(id).then(() => focusComposer(), () => {});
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
  const { activeId, list } = useConversationsStore.getState();
  if (activeId === null) return;
  const title = list.find((entry) => entry.id === activeId)?.title ?? "";
  await copyConversationMarkdown({ id: activeId, title });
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

// Actions that only the keyboard, the help and the tooltips reach: the palette's
// order does not name them.
defineAction({
  id: "palette:toggle",
  label: "Open command palette",
  keys: ["k", "K"],
  category: "Help",
  run: () => usePaletteStore.getState().toggle(),
});

defineAction({
  id: "conv:pin",
  label: "Pin/unpin active conversation",
  keys: ["P", "p"],
  shift: true,
  category: "Conversation",
  run: () => void togglePinned(),
});

defineAction({
  id: "chat:stop",
  label: "Stop running chat",
  keys: ["."],
  category: "Conversation",
  // The answer and a failure are both ignored: the run's end arrives as
  // events, its answer marked as stopped as the Stop button marks it.
  run: () => void stopChat(pageStores, "quiet"),
});

defineAction({
  id: "conv:copy-markdown",
  label: "Copy active conversation as markdown",
  keys: ["e", "E"],
  category: "Conversation",
  run: () => void copyActiveAsMarkdown(),
});

defineAction({
  id: "conv:previous",
  label: "Previous conversation",
  keys: ["["],
  category: "Conversation",
  run: () => stepConversation(-1),
});

defineAction({
  id: "conv:next",
  label: "Next conversation",
  keys: ["]"],
  category: "Conversation",
  run: () => stepConversation(1),
});

/**
 * The global key map's actions, in the order defined: the first match acts,
 * and no key runs two actions (the key map's tests hold the table to that).
 */
export const KEYED_ACTIONS: readonly Action[] = allActions().filter((action) => action.keys !== undefined);
