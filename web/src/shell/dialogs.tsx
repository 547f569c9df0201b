// The command palette, the shortcut help and the file picker are chunks of
// their own: the first screen shows none of them. Each mounts once its code
// has arrived, which the page fetches while idle after the first screen; a
// dialog opened before that shows as soon as its code is in.
import { useFilePickerStore } from "../stores/chatContext";
import { lazyPart, useLazyPart } from "../ui/lazyPart";
import { usePaletteStore, useShortcutHelpStore } from "./palette/dialogStores";

const paletteChunk = lazyPart(() => import("./palette/CommandPalette"));
const shortcutHelpChunk = lazyPart(() => import("./palette/ShortcutHelp"));
const filePickerChunk = lazyPart(() => import("../chat/FilePicker"));

export function CommandPaletteDialog() {
  const open = usePaletteStore((state) => state.open);
  const module = useLazyPart(paletteChunk, open);
  return module ? <module.CommandPalette /> : null;
}

export function ShortcutHelpDialog() {
  const open = useShortcutHelpStore((state) => state.open);
  const module = useLazyPart(shortcutHelpChunk, open);
  return module ? <module.ShortcutHelp /> : null;
}

export function FilePickerDialog() {
  const open = useFilePickerStore((state) => state.open);
  const module = useLazyPart(filePickerChunk, open);
  return module ? <module.FilePicker /> : null;
}

/** Fetches the dialogs' code ahead of use, so no key press waits for it. */
export function preloadDialogs(): Promise<unknown> {
  return Promise.all([paletteChunk, shortcutHelpChunk, filePickerChunk].map((chunk) => chunk.preload()));
}
