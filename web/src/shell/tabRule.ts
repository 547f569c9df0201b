// The tab-to-panel rule: selecting a panel tab opens (or focuses) its panel.
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import type { TabId } from "../stores/workspaceTypes";
import { panelTypeOfTab } from "./registry";

export function openPanelOfTab(tab: string) {
  const type = panelTypeOfTab(tab);
  if (type) usePanelsStore.getState().addPanel(type, true);
}

/** A rail click: the already active panel tab opens its panel again itself. */
export function selectTabFromRail(tab: TabId) {
  const tabs = useTabsStore.getState();
  if (tabs.active === tab) openPanelOfTab(tab);
  else tabs.setActive(tab);
}

/**
 * Runs the rule now for the active tab, then at every change of the active
 * tab, until the returned function is called.
 */
export function startTabRule(runNow: boolean): () => void {
  if (runNow) openPanelOfTab(useTabsStore.getState().active);
  return useTabsStore.subscribe((state, previous) => {
    if (state.active !== previous.active) openPanelOfTab(state.active);
  });
}
