// What the rail and the workspace show, with their components: the icon and
// body of each panel type, the label, icon and component of each full-page
// view, and the rail's tabs built from them in order. The rail, the quick-add
// buttons, panel titles, `PanelBody` and `FullPageView` all read it. The panel
// types' data (title, tab, single rule) and their orders live with the stores
// in stores/workspaceTypes.ts; the tables here are keyed by those types, so a
// panel type or view without its component fails to compile.
//
// Adding a panel type: its line in PANEL_TYPES and its place in PANEL_ORDERS,
// then its icon and body in PANELS here. Adding a view: its id in VIEW_IDS and
// its line in VIEWS here.
import { createElement, lazy, useState, type ComponentType, type ReactElement } from "react";
import { ChatPanel } from "../chat/ChatPanel";
import { FarmPanel } from "../panels/farm/FarmPanel";
import type { PanelBodyProps } from "../panels/types";
import {
  PANEL_ORDERS,
  PANEL_TYPES,
  VIEW_IDS,
  isPanelType,
  type PanelTabId,
  type PanelType,
  type TabId,
  type ViewId,
} from "../stores/workspaceTypes";
import {
  IconBrowser, IconCode, IconConversation, IconDatasets, IconFarm, IconMemory, IconModel, IconRouting,
  IconSettings, IconTerminal, IconTools, IconWorkflow, type IconProps,
} from "../ui/icons";
import { keyLabel, keyTip } from "../ui/keyLabel";
import { lazyPart } from "../ui/lazyPart";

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
  | { kind: "lazy"; body: LazyBody<PanelBodyProps>; loadingWord: string };

type Icon = (props: IconProps) => ReactElement;

export interface PanelEntry {
  /** The icon of the type's rail tab. */
  icon: Icon;
  body: PanelBodyEntry;
}

/** A body in the entry script. */
const eager = (component: ComponentType<PanelBodyProps>): PanelBodyEntry => ({ kind: "eager", component });
/** A body whose code loads on first use, with the word of the loading line shown until it arrives. */
const onFirstUse = (loadingWord: string, load: Loader<PanelBodyProps>): PanelBodyEntry => ({
  kind: "lazy",
  body: lazyBody(load),
  loadingWord,
});

/** Every panel type's icon and body: the conversation and farm bodies ship in the entry script, the rest load on first use. */
export const PANELS: Record<PanelType, PanelEntry> = {
  ai: { icon: IconConversation, body: eager(ChatPanel) },
  terminal: { icon: IconTerminal, body: onFirstUse("terminal", () => import("../panels/terminal/TerminalTab")) },
  code: { icon: IconCode, body: onFirstUse("editor", () => import("../panels/code/CodeTab")) },
  workflow: { icon: IconWorkflow, body: onFirstUse("workflow", () => import("../panels/workflow/WorkflowTab")) },
  farm: { icon: IconFarm, body: eager(FarmPanel) },
  browser: { icon: IconBrowser, body: onFirstUse("browser", () => import("../panels/browser/BrowserTab")) },
};

export interface ViewEntry {
  /** The rail tab's label. */
  label: string;
  icon: Icon;
  /** The component's name, as the page tests and the docs call it. */
  component: string;
  body: LazyBody<object>;
}

/** The full-page views; each loads on first use. */
export const VIEWS: Record<ViewId, ViewEntry> = {
  model: { label: "Model Lane", icon: IconModel, component: "ModelLaneView", body: lazyBody(() => import("../views/model/ModelLaneView")) },
  tools: { label: "Tools", icon: IconTools, component: "ToolsView", body: lazyBody(() => import("../views/tools/ToolsView")) },
  memory: { label: "Memory", icon: IconMemory, component: "MemoryView", body: lazyBody(() => import("../views/memory/MemoryView")) },
  datasets: { label: "Datasets", icon: IconDatasets, component: "DatasetsView", body: lazyBody(() => import("../views/datasets/DatasetsView")) },
  routing: { label: "Routing", icon: IconRouting, component: "RoutingView", body: lazyBody(() => import("../views/routing/RoutingView")) },
  settings: { label: "Settings", icon: IconSettings, component: "SettingsView", body: lazyBody(() => import("../views/settings/SettingsView")) },
};

interface RailTabBase<Id extends TabId> {
  id: Id;
  label: string;
  icon: Icon;
  /** The keyboard key shown in the palette, when the tab has one. */
  key: string | null;
  /** The key as the tooltip names it, in the terminal too. */
  keyTip: string | null;
}

export type PanelRailTab = RailTabBase<PanelTabId> & { panelType: PanelType; view: null };
export type ViewRailTab = RailTabBase<ViewId> & { panelType: null; view: ViewId };
export type RailTab = PanelRailTab | ViewRailTab;

const panelTab = (type: PanelType): PanelRailTab => ({
  id: PANEL_TYPES[type].tab, label: PANEL_TYPES[type].title, icon: PANELS[type].icon, key: null, keyTip: null, panelType: type, view: null,
});
const viewTab = (id: ViewId): ViewRailTab => ({
  id, label: VIEWS[id].label, icon: VIEWS[id].icon, key: null, keyTip: null, panelType: null, view: id,
});

/** The digit of a rail position: 1 to 9, then 0 for the tenth; the eleventh and later have none. */
export const railDigit = (index: number): string | null => (index < 10 ? String((index + 1) % 10) : null);

/**
 * The rail's tabs in rail order: the panel types' tabs in their rail order,
 * then the views. The position gives the key (Ctrl+1 to Ctrl+9, Ctrl+0 for
 * the tenth).
 */
export const RAIL_TABS: readonly RailTab[] = [...PANEL_ORDERS.rail.map(panelTab), ...VIEW_IDS.map(viewTab)].map((tab, index) => {
  const digit = railDigit(index);
  return { ...tab, key: digit === null ? null : keyLabel(digit), keyTip: digit === null ? null : keyTip(digit) };
});

export const railTab = (id: string): RailTab | undefined => RAIL_TABS.find((tab) => tab.id === id);
export const panelTypeOfTab = (id: string): PanelType | null => railTab(id)?.panelType ?? null;
export const tooltipOf = (tab: RailTab) => (tab.keyTip ? `${tab.label} (${tab.keyTip})` : tab.label);
export const panelTitle = (type: string): string | null => (isPanelType(type) ? PANEL_TYPES[type].title : null);

/**
 * The empty workspace's quick-add buttons, in order: each adds a panel of its
 * type and selects the type's tab. A type that is not single selects the
 * conversation tab instead, since its own tab would add another panel.
 */
export const QUICK_ADD: readonly { type: PanelType; tab: PanelTabId }[] = PANEL_ORDERS.quickAdd.map((type) => ({
  type,
  tab: PANEL_TYPES[type].single ? PANEL_TYPES[type].tab : "conversation",
}));

/** Resets every chunk that may have failed to load, so a retry fetches it again. */
export function resetChunks() {
  for (const { body } of Object.values(PANELS)) if (body.kind === "lazy") body.body.reset();
  for (const view of Object.values(VIEWS)) view.body.reset();
}

/** Fetches the views' code ahead of use, so a rail click does not wait for it. */
export function preloadViews(): Promise<unknown> {
  return Promise.all(Object.values(VIEWS).map((view) => view.body.preload()));
}
