// The tab-to-panel rule: selecting a panel tab opens (or focuses) its panel.
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import type { TabId } from "../stores/workspaceTypes";
import { focusFocusedPanel } from "./panelFocus";
import { panelTypeOfTab } from "./registry";

/** Opens (or focuses) the tab's panel and puts the cursor in it. */
export function openPanelOfTab(tab: string) {
  const type = panelTypeOfTab(tab);
  if (!type) return;
  usePanelsStore.getState().addPanel(type, true);
  focusFocusedPanel();
}

/** A rail click: the already active panel tab opens its panel again itself. */
export function selectTabFromRail(tab: TabId) {
  const tabs = useTabsStore.getState();
  if (tabs.active === tab) openPanelOfTab(tab);
  else tabs.setActive(tab);
}

/**
 * The rule's run at start: a panel of the tab's type that is already open
 * (the focused one, else the first) is focused rather than joined by another,
 * so a program left on the Browser tab does not gain a Browser panel at every
 * start.
 */
export function focusPanelOfTab(tab: string) {
  const type = panelTypeOfTab(tab);
  if (!type) return;
  const panels = usePanelsStore.getState();
  const open = panels.panels.filter((panel) => panel.type === type);
  const existing = open.find((panel) => panel.focused) ?? open[0];
  if (existing) panels.focusPanel(existing.id);
  else panels.addPanel(type, true);
}

/**
 * Runs the start rule now for the active tab, then the rule at every change
 * of the active tab, until the returned function is called.
 */
export function startTabRule(runNow: boolean): () => void {
  if (runNow) focusPanelOfTab(useTabsStore.getState().active);
  return useTabsStore.subscribe((state, previous) => {
    if (state.active !== previous.active) openPanelOfTab(state.active);
  });
}
