// What the workspace can show, as data: one description per panel type, the
// orders the shell lists the panel types in, and the ids of the full-page
// views. A panel type's key is the type string a stored panel carries, so it
// never changes. The shell's registry (shell/registry.tsx) gives each panel
// type its icon and body and each view its component, in tables keyed by
// these types; this half is what the stores need and what needs no component.

export interface PanelTypeInfo {
  /** The panel header's title and its rail tab's label. */
  title: string;
  /** The id of the rail tab that shows the type. */
  tab: string;
  /** Opened at most once by addPanel (a duplicate may still make a second). */
  single: boolean;
  /**
   * The narrowest the panel is still usable at, in pixels: the workspace never
   * makes it narrower. A conversation keeps a composer of 280 px beside its
   * buttons; the terminal and the editor (its explorer folded) keep 40 columns.
   */
  minWidth: number;
}

export const PANEL_TYPES = {
  ai: { title: "Conversation", tab: "conversation", single: true, minWidth: 460 },
  terminal: { title: "Terminal", tab: "terminal", single: true, minWidth: 400 },
  code: { title: "Code", tab: "code", single: true, minWidth: 420 },
  workflow: { title: "Workflow", tab: "workflow", single: true, minWidth: 360 },
  farm: { title: "Farm", tab: "farm", single: true, minWidth: 360 },
  browser: { title: "Browser", tab: "browser", single: false, minWidth: 360 },
} as const satisfies Record<string, PanelTypeInfo>;

export type PanelType = keyof typeof PANEL_TYPES;

/** The panel types in the order given; one left out or named twice throws, so no list can lose a type. */
export function panelOrder(types: readonly PanelType[]): readonly PanelType[] {
  const seen = new Set<PanelType>();
  for (const type of types) {
    if (seen.has(type)) throw new Error(`The panel order names ${type} twice`);
    seen.add(type);
  }
  const missing = (Object.keys(PANEL_TYPES) as PanelType[]).filter((type) => !seen.has(type));
  if (missing.length > 0) throw new Error(`The panel order leaves out ${missing.join(", ")}`);
  return types;
}

/** The orders the shell lists the panel types in. */
export const PANEL_ORDERS = {
  /** The rail's panel tabs, which come before the views. */
  rail: panelOrder(["ai", "terminal", "code", "workflow", "browser", "farm"]),
  /** The empty workspace's quick-add buttons. */
  quickAdd: panelOrder(["ai", "terminal", "code", "workflow", "farm", "browser"]),
  /** The palette's commands that open a panel. */
  palette: panelOrder(["ai", "terminal", "farm", "code", "workflow", "browser"]),
};

/** The full-page views, in rail order after the panel tabs. */
export const VIEW_IDS = ["model", "tools", "memory", "datasets", "routing", "settings"] as const;

/** A rail tab that shows panels. */
export type PanelTabId = (typeof PANEL_TYPES)[PanelType]["tab"];
/** A rail tab that shows a full-page view. */
export type ViewId = (typeof VIEW_IDS)[number];
export type TabId = PanelTabId | ViewId;

export const isPanelType = (type: string): type is PanelType => Object.hasOwn(PANEL_TYPES, type);
export const isViewId = (tab: string): tab is ViewId => (VIEW_IDS as readonly string[]).includes(tab);
export const isSinglePanelType = (type: string) => isPanelType(type) && PANEL_TYPES[type].single;
