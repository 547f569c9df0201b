// The global key map: Command or Control with a letter, digit or sign runs an
// action of the action table, wherever the focus is. It listens in the
// capture phase, so a panel that stops key events (the terminal, the editor)
// cannot swallow Ctrl+K or Ctrl+1, and a press it handles goes no further.
//
// In the terminal the plain Control keys are the shell's (readline's Ctrl+K,
// Ctrl+W, Ctrl+D), so there the map takes the Shift form of its keys
// (Ctrl+Shift+K, Ctrl+Shift+/, Ctrl+Shift+1), as Linux terminals do for
// copy and paste, and leaves those two, Ctrl+Shift+C and Ctrl+Shift+V, to
// the terminal. Command, which no terminal uses, acts there as anywhere.
import { KEYED_ACTIONS, type Action } from "../actions";

/** The terminal emulator's root element: Control presses inside it belong to the shell. */
export const TERMINAL_SELECTOR = ".xterm";

/** Control+Shift with these keys is the terminal's own copy and paste. */
export const TERMINAL_SHIFT_KEYS: readonly string[] = ["c", "v"];

export interface KeyPress {
  key: string;
  /** The key's place on the keyboard (`KeyboardEvent.code`); absent for a press made by a script. */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

/**
 * The places of the digit and sign keys, as `KeyboardEvent.code` names them.
 * What these keys print depends on the layout and on Shift (Shift+1 prints
 * "!" on many layouts, the digits need Shift on others), so a press that
 * prints none of an action's keys still runs it from the key's place: a
 * digit's anywhere, a sign's in the terminal, where its Shift form is the
 * map's (elsewhere Ctrl+Shift+[ and the like are the editor's). Letters are
 * matched by what they print, as the operator reads them.
 */
const KEY_PLACES: Record<string, string> = {
  "/": "Slash",
  "\\": "Backslash",
  "[": "BracketLeft",
  "]": "BracketRight",
  ".": "Period",
  ",": "Comma",
  ";": "Semicolon",
  "'": "Quote",
  "`": "Backquote",
  "-": "Minus",
  "=": "Equal",
};

/** The place (`KeyboardEvent.code`) of a digit or sign key; null for a letter or a named key. */
export function keyPlace(key: string): string | null {
  if (/^[0-9]$/.test(key)) return `Digit${key}`;
  return Object.hasOwn(KEY_PLACES, key) ? KEY_PLACES[key] : null;
}

// Any node with `closest` (elements); text nodes and the window never sit in the terminal.
const inTerminal = (target: EventTarget | null) =>
  typeof (target as Element | null)?.closest === "function" && (target as Element).closest(TERMINAL_SELECTOR) !== null;

const takes = (action: Action, press: KeyPress) => !action.shift || press.shiftKey;

/**
 * The action a press runs, or null when it is not the key map's. Shift does
 * not change the actions, except the one that asks for it. A press is read
 * by the key it prints first and by the key's place after that, so that
 * Ctrl+Shift+1 selects the first tab and Ctrl+Shift+/ (printing "?") opens
 * the help. Inside the terminal a press with Control and without Meta acts
 * only with Shift held; Meta acts everywhere.
 */
export function actionForKey(press: KeyPress, actions: readonly Action[] = KEYED_ACTIONS): Action | null {
  if (press.isComposing) return null;
  if (!press.ctrlKey && !press.metaKey) return null;
  const terminal = press.ctrlKey && !press.metaKey && inTerminal(press.target);
  if (terminal && (!press.shiftKey || TERMINAL_SHIFT_KEYS.includes(press.key.toLowerCase()))) return null;
  const byKey = actions.find((action) => action.keys?.includes(press.key) && takes(action, press));
  if (byKey) return byKey;
  const place = press.code;
  if (!place || !(terminal || place.startsWith("Digit"))) return null;
  return actions.find((action) => action.keys?.some((key) => keyPlace(key) === place) && takes(action, press)) ?? null;
}

/** Registers the key map on the window; the returned function removes it. */
export function registerKeyMap(target: Window = window, actions: readonly Action[] = KEYED_ACTIONS): () => void {
  const onKey = (event: KeyboardEvent) => {
    const action = actionForKey(event, actions);
    if (!action) return;
    event.preventDefault();
    event.stopPropagation();
    action.run();
  };
  target.addEventListener("keydown", onKey, true);
  return () => target.removeEventListener("keydown", onKey, true);
}
