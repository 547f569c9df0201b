// The global key map: Command or Control with a letter, digit or sign runs an
// action of the action table, wherever the focus is. It listens in the
// capture phase, so a panel that stops key events (the terminal, the editor)
// cannot swallow Ctrl+K or Ctrl+1, and a press it handles goes no further.
import { KEYED_ACTIONS, type Action } from "../actions";

/** The terminal emulator's root element: Control presses inside it belong to the shell. */
export const TERMINAL_SELECTOR = ".xterm";

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  target: EventTarget | null;
}

// Any node with `closest` (elements); text nodes and the window never sit in the terminal.
const inTerminal = (target: EventTarget | null) =>
  typeof (target as Element | null)?.closest === "function" && (target as Element).closest(TERMINAL_SELECTOR) !== null;

/**
 * The action a press runs, or null when it is not the key map's. Shift does
 * not change the letter actions, except the one that asks for it. Inside the
 * terminal, a press with Control and without Meta is left to the shell
 * (Ctrl+D, Ctrl+W, Ctrl+K reach readline); Meta acts everywhere.
 */
export function actionForKey(press: KeyPress, actions: readonly Action[] = KEYED_ACTIONS): Action | null {
  if (press.isComposing) return null;
  if (!press.ctrlKey && !press.metaKey) return null;
  if (press.ctrlKey && !press.metaKey && inTerminal(press.target)) return null;
  for (const action of actions) {
    if (!action.keys?.includes(press.key)) continue;
    if (action.shift && !press.shiftKey) continue;
    return action;
  }
  return null;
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
