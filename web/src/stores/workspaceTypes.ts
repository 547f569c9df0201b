// What the workspace can show, as data: the rail's tab ids, the panel types
// with their titles, whether a type is opened at most once, and the word of
// its loading line. The shell's registry (shell/registry.tsx) adds to each
// the icon, the component and the key; this half is what the stores need.

export interface PanelTypeInfo {
  /** The panel header's title. */
  title: string;
  /** Opened at most once by addPanel (a duplicate may still make a second). */
  single: boolean;
  /** The word of the loading line for bodies whose code loads on first use; null for bodies in the entry script. */
  loadingWord: string | null;
}

export const PANEL_TYPES = {
  ai: { title: "Conversation", single: true, loadingWord: null },
  terminal: { title: "Terminal", single: true, loadingWord: "terminal" },
  code: { title: "Code", single: true, loadingWord: "editor" },
  workflow: { title: "Workflow", single: true, loadingWord: "workflow" },
  farm: { title: "Farm", single: true, loadingWord: null },
  browser: { title: "Browser", single: false, loadingWord: "browser" },
} as const satisfies Record<string, PanelTypeInfo>;

export type PanelType = keyof typeof PANEL_TYPES;

export const PANEL_TAB_IDS = ["conversation", "terminal", "code", "workflow", "browser", "farm"] as const;
export const VIEW_IDS = ["model", "tools", "memory", "datasets", "routing", "settings"] as const;

/** A rail tab that shows panels. */
export type PanelTabId = (typeof PANEL_TAB_IDS)[number];
/** A rail tab that shows a full-page view. */
export type ViewId = (typeof VIEW_IDS)[number];
export type TabId = PanelTabId | ViewId;

export const isPanelType = (type: string): type is PanelType => Object.hasOwn(PANEL_TYPES, type);
export const isViewId = (tab: string): tab is ViewId => (VIEW_IDS as readonly string[]).includes(tab);
export const isSinglePanelType = (type: string) => isPanelType(type) && PANEL_TYPES[type].single;
