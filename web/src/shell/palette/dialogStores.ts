// The open flags of the command palette and the shortcut help: in memory, so
// both start closed on every page load.
import { create } from "zustand";

export interface DialogFlagState {
  open: boolean;
  /** How many times it has opened: a dialog body keyed by it starts afresh at each opening. */
  openings: number;
  toggle(): void;
  set(value: boolean): void;
}

const createDialogFlag = () =>
  create<DialogFlagState>()((set) => ({
    open: false,
    openings: 0,
    toggle: () => set((state) => ({ open: !state.open, openings: state.openings + (state.open ? 0 : 1) })),
    set: (open) => set((state) => (open === state.open ? state : { open, openings: state.openings + (open ? 1 : 0) })),
  }));

export const usePaletteStore = createDialogFlag();
export const useShortcutHelpStore = createDialogFlag();
