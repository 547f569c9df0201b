// The open workspace panels, their rows and the focus, kept across runs.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistOptions } from "./persisted";
import * as layout from "./panelLayout";
import type { Panel } from "./panelLayout";
import type { PanelType } from "./workspaceTypes";

export type { Panel } from "./panelLayout";

export interface PanelsFields {
  panels: Panel[];
}

export interface PanelsState extends PanelsFields {
  addPanel(type: PanelType, focus?: boolean, payload?: unknown): void;
  closePanel(id: string): void;
  closeFocused(): void;
  duplicateFocused(): void;
  splitFocusedDown(): void;
  focusPanel(id: string): void;
}

export const PANELS_KEY = "vantel.panels";

export const panelsDefaults = (): PanelsFields => ({ panels: [{ ...layout.DEFAULT_PANEL }] });

export const createPanelsStore = (getStorage?: () => Storage | null) =>
  create<PanelsState>()(
    persist(
      (set) => ({
        ...panelsDefaults(),
        addPanel: (type, focus = true, payload) => set((s) => ({ panels: layout.addPanel(s.panels, type, focus, payload) })),
        closePanel: (id) => set((s) => ({ panels: layout.closePanel(s.panels, id) })),
        closeFocused: () => set((s) => ({ panels: layout.closeFocused(s.panels) })),
        duplicateFocused: () => set((s) => ({ panels: layout.duplicateFocused(s.panels) })),
        splitFocusedDown: () => set((s) => ({ panels: layout.splitFocusedDown(s.panels) })),
        focusPanel: (id) => set((s) => ({ panels: layout.focusPanel(s.panels, id) })),
      }),
      persistOptions<PanelsState, PanelsFields>(PANELS_KEY, { panels: layout.checkPanels }, getStorage),
    ),
  );

export const usePanelsStore = createPanelsStore();
