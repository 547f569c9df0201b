// The one registry of what the rail and the workspace can show: the rail
// tabs (label, icon, key, and the panel type or view each opens), the
// body of each panel type and the component of each full-page view. The rail,
// the quick-add buttons, panel titles, `PanelBody` and `FullPageView` all read
// it; the panel types' own data (title, single rule, loading word) lives with
// the stores in stores/workspaceTypes.ts.
//
// Adding a panel type: its line in PANEL_TYPES and its body here. Adding a
// view: its id in VIEW_IDS, its rail tab and its component here.
import { createElement, lazy, useState, type ComponentType, type ReactElement } from "react";
import { ConversationPanel } from "../panels/ai/ConversationPanel";
import { FarmPanel } from "../panels/farm/FarmPanel";
import type { PanelBodyProps } from "../panels/types";
import {
  PANEL_TYPES,
  isPanelType,
  isViewId,
  type PanelTabId,
  type PanelType,
  type TabId,
  type ViewId,
} from "../stores/workspaceTypes";
import {
  IconBrowser, IconCode, IconConversation, IconDatasets, IconFarm, IconMemory, IconModel, IconRouting,
  IconSettings, IconTerminal, IconTools, IconWorkflow, type IconProps,
} from "../ui/icons";
import { keyLabel } from "../ui/keyLabel";
import { lazyPart } from "../ui/lazyPart";

export type { PanelTabId, PanelType, TabId, ViewId };
export { PANEL_TYPES };

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

/**
 * A component whose code loads on first use. A chunk that failed to load is
 * asked for again after `reset`, instead of staying failed for the life of
 * the page; `preload` fetches it ahead of use.
 */
export interface LazyBody<P> {
  get(): ComponentType<P>;
  reset(): void;
  preload(): Promise<unknown>;
}

function lazyBody<P extends object>(load: Loader<P>): LazyBody<P> {
  const part = lazyPart(load);
  let waiting = lazy(part.load);
  // Each mount keeps the component it started with: a body that mounted while
  // its chunk was loading must not be swapped for the loaded one on a later
  // render, or it would mount afresh and lose its state. A chunk already
  // loaded renders at once, without a turn behind the suspense boundary.
  function Body(props: P) {
    const [Chosen] = useState<ComponentType<P>>(() => part.loaded()?.default ?? waiting);
    return createElement(Chosen, props);
  }
  return {
    get: () => Body,
    reset: () => {
      waiting = lazy(part.load);
    },
    preload: part.preload,
  };
}

export type PanelBodyEntry =
  | { kind: "eager"; component: ComponentType<PanelBodyProps> }
  | { kind: "lazy"; body: LazyBody<PanelBodyProps> };

/** The body of every panel type: the conversation and farm panels ship in the entry script, the rest load on first use. */
export const PANEL_BODIES: Record<PanelType, PanelBodyEntry> = {
  ai: { kind: "eager", component: ConversationPanel },
  terminal: { kind: "lazy", body: lazyBody(() => import("../panels/terminal/TerminalTab")) },
  code: { kind: "lazy", body: lazyBody(() => import("../panels/code/CodeTab")) },
  workflow: { kind: "lazy", body: lazyBody(() => import("../panels/workflow/WorkflowTab")) },
  farm: { kind: "eager", component: FarmPanel },
  browser: { kind: "lazy", body: lazyBody(() => import("../panels/browser/BrowserTab")) },
};

export interface ViewEntry {
  /** The component's name, as the page tests and the docs call it. */
  component: string;
  body: LazyBody<object>;
}

/** The full-page views; each loads on first use. */
export const VIEWS: Record<ViewId, ViewEntry> = {
  model: { component: "ModelLaneView", body: lazyBody(() => import("../views/model/ModelLaneView")) },
  tools: { component: "ToolsView", body: lazyBody(() => import("../views/tools/ToolsView")) },
  memory: { component: "MemoryView", body: lazyBody(() => import("../views/memory/MemoryView")) },
  datasets: { component: "DatasetsView", body: lazyBody(() => import("../views/datasets/DatasetsView")) },
  routing: { component: "RoutingView", body: lazyBody(() => import("../views/routing/RoutingView")) },
  settings: { component: "SettingsView", body: lazyBody(() => import("../views/settings/SettingsView")) },
};

interface RailTabBase<Id extends TabId> {
  id: Id;
  label: string;
  icon: (props: IconProps) => ReactElement;
  /** The keyboard key shown in the tooltip and the palette, when the tab has one. */
  key: string | null;
}

export type PanelRailTab = RailTabBase<PanelTabId> & { panelType: PanelType; view: null };
export type ViewRailTab = RailTabBase<ViewId> & { panelType: null; view: ViewId };
export type RailTab = PanelRailTab | ViewRailTab;

const panelTab = (id: PanelTabId, label: string, icon: RailTab["icon"], panelType: PanelType): PanelRailTab => ({
  id, label, icon, key: null, panelType, view: null,
});
const viewTab = (id: ViewId, label: string, icon: RailTab["icon"]): ViewRailTab => ({
  id, label, icon, key: null, panelType: null, view: id,
});

/** The digit of a rail position: 1 to 9, then 0 for the tenth; the eleventh and later have none. */
export const railDigit = (index: number): string | null => (index < 10 ? String((index + 1) % 10) : null);

/** The rail's tabs, in rail order; the position gives the key (Ctrl+1 to Ctrl+9, Ctrl+0 for the tenth). */
export const RAIL_TABS: readonly RailTab[] = ([
  panelTab("conversation", "Conversation", IconConversation, "ai"),
  panelTab("terminal", "Terminal", IconTerminal, "terminal"),
  panelTab("code", "Code", IconCode, "code"),
  panelTab("workflow", "Workflow", IconWorkflow, "workflow"),
  panelTab("browser", "Browser", IconBrowser, "browser"),
  panelTab("farm", "Farm", IconFarm, "farm"),
  viewTab("model", "Model Lane", IconModel),
  viewTab("tools", "Tools", IconTools),
  viewTab("memory", "Memory", IconMemory),
  viewTab("datasets", "Datasets", IconDatasets),
  viewTab("routing", "Routing", IconRouting),
  viewTab("settings", "Settings", IconSettings),
] as RailTab[]).map((tab, index) => {
  const digit = railDigit(index);
  return { ...tab, key: digit === null ? null : keyLabel(digit) };
});

export const PANEL_TABS = RAIL_TABS.filter((tab): tab is PanelRailTab => tab.panelType !== null);

export const railTab = (id: string): RailTab | undefined => RAIL_TABS.find((tab) => tab.id === id);
export const panelTypeOfTab = (id: string): PanelType | null => railTab(id)?.panelType ?? null;
export const viewOfTab = (id: string): ViewId | null => (isViewId(id) ? id : null);
export const tooltipOf = (tab: RailTab) => (tab.key ? `${tab.label} (${tab.key})` : tab.label);
export const panelTitle = (type: string): string | null => (isPanelType(type) ? PANEL_TYPES[type].title : null);

/**
 * The empty workspace's quick-add buttons, in order: each adds a panel of its
 * type and selects a tab. The Browser button selects the conversation tab,
 * since browser panels are not single and the browser tab would add another.
 */
export const QUICK_ADD: readonly { type: PanelType; tab: PanelTabId }[] = [
  { type: "ai", tab: "conversation" },
  { type: "terminal", tab: "terminal" },
  { type: "code", tab: "code" },
  { type: "workflow", tab: "workflow" },
  { type: "farm", tab: "farm" },
  { type: "browser", tab: "conversation" },
];

/** Resets every chunk that may have failed to load, so a retry fetches it again. */
export function resetChunks() {
  for (const entry of Object.values(PANEL_BODIES)) if (entry.kind === "lazy") entry.body.reset();
  for (const view of Object.values(VIEWS)) view.body.reset();
}

/** Fetches the views' code ahead of use, so a rail click does not wait for it. */
export function preloadViews(): Promise<unknown> {
  return Promise.all(Object.values(VIEWS).map((view) => view.body.preload()));
}
