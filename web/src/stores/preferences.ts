// The operator's preferences: variant override, code root and global system
// instruction.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { isString, isStringOrNull, persistOptions } from "./persisted";

export interface PreferencesFields {
  variantOverride: string | null;
  codeRoot: string;
  systemPrompt: string;
}

export interface PreferencesState extends PreferencesFields {
  setVariantOverride(value: string | null): void;
  setCodeRoot(path: string): void;
  setSystemPrompt(text: string): void;
}

export const PREFERENCES_KEY = "vantel.preferences";

export const preferencesDefaults: PreferencesFields = {
  variantOverride: null,
  codeRoot: "Projects",
  systemPrompt: "",
};

export const createPreferencesStore = (getStorage?: () => Storage | null) =>
  create<PreferencesState>()(
    persist(
      (set) => ({
        ...preferencesDefaults,
        setVariantOverride: (variantOverride) => set({ variantOverride }),
        setCodeRoot: (codeRoot) => set({ codeRoot }),
        setSystemPrompt: (systemPrompt) => set({ systemPrompt }),
      }),
      persistOptions<PreferencesState, PreferencesFields>(
        PREFERENCES_KEY,
        { variantOverride: isStringOrNull, codeRoot: isString, systemPrompt: isString },
        getStorage,
      ),
    ),
  );

export const usePreferencesStore = createPreferencesStore();
