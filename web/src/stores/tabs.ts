// The selected rail tab and the catalogue views' internal-alias switch.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isBoolean, isString, persistOptions } from "./persisted";

export interface TabsFields {
  active: string;
  showInternal: boolean;
}

export interface TabsState extends TabsFields {
  setActive(tab: string): void;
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
