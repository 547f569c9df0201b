// The rail's twelve tabs and the panel types the first six open.
import {
  IconBrowser, IconCode, IconConversation, IconDatasets, IconFarm, IconMemory, IconModel, IconRouting,
  IconSettings, IconTerminal, IconTools, IconWorkflow, type IconProps,
} from "../ui/icons";

export interface RailTab {
  id: string;
  label: string;
  icon: (props: IconProps) => React.ReactElement;
  /** The keyboard key shown in the tooltip, when the tab has one. */
  key: string | null;
  /** The panel type a panel tab opens; null for full-page views. */
  panelType: string | null;
}

export const RAIL_TABS: readonly RailTab[] = [
  { id: "conversation", label: "Conversation", icon: IconConversation, key: "⌘1", panelType: "ai" },
  { id: "terminal", label: "Terminal", icon: IconTerminal, key: "⌘2", panelType: "terminal" },
  { id: "code", label: "Code", icon: IconCode, key: "⌘3", panelType: "code" },
  { id: "workflow", label: "Workflow", icon: IconWorkflow, key: "⌘4", panelType: "workflow" },
  { id: "browser", label: "Browser", icon: IconBrowser, key: "⌘5", panelType: "browser" },
  { id: "farm", label: "Farm", icon: IconFarm, key: "⌘6", panelType: "farm" },
  { id: "model", label: "Model Lane", icon: IconModel, key: "⌘7", panelType: null },
  { id: "tools", label: "Tools", icon: IconTools, key: "⌘8", panelType: null },
  { id: "memory", label: "Memory", icon: IconMemory, key: "⌘9", panelType: null },
  { id: "datasets", label: "Datasets", icon: IconDatasets, key: "⌘0", panelType: null },
  { id: "routing", label: "Routing", icon: IconRouting, key: null, panelType: null },
  { id: "settings", label: "Settings", icon: IconSettings, key: null, panelType: null },
];

export const PANEL_TABS: readonly RailTab[] = RAIL_TABS.filter((tab) => tab.panelType !== null);
export const VIEW_TABS: ReadonlySet<string> = new Set(RAIL_TABS.filter((tab) => tab.panelType === null).map((tab) => tab.id));

export const railTab = (id: string) => RAIL_TABS.find((tab) => tab.id === id);
export const panelTypeOfTab = (id: string) => railTab(id)?.panelType ?? null;
export const tooltipOf = (tab: RailTab) => (tab.key ? `${tab.label} (${tab.key})` : tab.label);

export interface PanelTypeInfo {
  title: string;
  /** The word of the loading text for panels whose code loads on first use. */
  loadingWord: string | null;
}

export const PANEL_TYPES: Record<string, PanelTypeInfo> = {
  ai: { title: "Conversation", loadingWord: null },
  terminal: { title: "Terminal", loadingWord: "terminal" },
  code: { title: "Code", loadingWord: "editor" },
  workflow: { title: "Workflow", loadingWord: "workflow" },
  farm: { title: "Farm", loadingWord: null },
  browser: { title: "Browser", loadingWord: "browser" },
};
