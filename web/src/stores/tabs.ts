// The selected rail tab and the catalogue views' internal-alias switch.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isBoolean, isString, persistOptions } from "./persisted";
import type { TabId } from "./workspaceTypes";

export interface TabsFields {
  /** A tab id; a stored id that names no tab is kept as it is and shows nothing of its own. */
  active: string;
  showInternal: boolean;
}

export interface TabsState extends TabsFields {
  setActive(tab: TabId): void;
  toggleInternal(): void;
}

export const TABS_KEY = "vantel.tabs";

export const tabsDefaults: TabsFields = { active: "conversation", showInternal: false };

export const createTabsStore = (getStorage?: () => Storage | null) =>
  create<TabsState>()(
    persist(
      (set) => ({
        ...tabsDefaults,
        setActive: (active) => set({ active }),
        toggleInternal: () => set((state) => ({ showInternal: !state.showInternal })),
      }),
      persistOptions<TabsState, TabsFields>(TABS_KEY, { active: isString, showInternal: isBoolean }, getStorage),
    ),
  );

export const useTabsStore = createTabsStore();
