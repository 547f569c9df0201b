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

/** Answers whether a panel may close now; a panel with work to lose asks its operator first. */
export type CloseGuard = () => boolean;

// Page-level, not persisted: a guard belongs to the live body that registered it.
const closeGuards = new Map<string, CloseGuard>();

/** Registers the guard consulted before panel `id` closes; the returned function removes it. */
export function setCloseGuard(id: string, guard: CloseGuard): () => void {
  closeGuards.set(id, guard);
  return () => {
    if (closeGuards.get(id) === guard) closeGuards.delete(id);
  };
}

/** Whether panel `id` may close: true unless its guard says no. */
export const mayClose = (id: string): boolean => closeGuards.get(id)?.() ?? true;

/** Names the open files whose edits are not saved yet. */
export type UnsavedFiles = () => string[];

const unsavedSources = new Set<UnsavedFiles>();

/** Registers a source of unsaved files for the window's close question; the returned function removes it. */
export function addUnsavedFiles(source: UnsavedFiles): () => void {
  unsavedSources.add(source);
  return () => void unsavedSources.delete(source);
}

/** The names of every file with unsaved edits in any panel, each once. */
export const unsavedFiles = (): string[] => [...new Set([...unsavedSources].flatMap((source) => source()))];

export const panelsDefaults = (): PanelsFields => ({ panels: [{ ...layout.DEFAULT_PANEL }] });

export const createPanelsStore = (getStorage?: () => Storage | null) =>
  create<PanelsState>()(
    persist(
      (set, get) => ({
        ...panelsDefaults(),
        addPanel: (type, focus = true, payload) => set((s) => ({ panels: layout.addPanel(s.panels, type, focus, payload) })),
        closePanel: (id) => {
          if (!mayClose(id)) return;
          set((s) => ({ panels: layout.closePanel(s.panels, id) }));
        },
        closeFocused: () => {
          const focused = get().panels.find((panel) => panel.focused);
          if (!focused || !mayClose(focused.id)) return;
          set((s) => ({ panels: layout.closePanel(s.panels, focused.id) }));
        },
        duplicateFocused: () => set((s) => ({ panels: layout.duplicateFocused(s.panels) })),
        splitFocusedDown: () => set((s) => ({ panels: layout.splitFocusedDown(s.panels) })),
        focusPanel: (id) => set((s) => ({ panels: layout.focusPanel(s.panels, id) })),
      }),
      persistOptions<PanelsState, PanelsFields>(PANELS_KEY, { panels: layout.checkPanels }, getStorage),
    ),
  );

export const usePanelsStore = createPanelsStore();
