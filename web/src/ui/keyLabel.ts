// Shortcut labels as the operator's keyboard prints its keys. The key map
// takes Command and Control alike; the label names the one the machine has:
// "Ctrl+K" and "Ctrl+Shift+P" on Linux (the program's own platform), the
// Command and Shift signs ("⌘K", "⌘⇧P") on a Mac.

/** Whether the machine is a Mac, whose Command key the shortcuts then take. */
export const onApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform ?? "");

/** The label of `key` pressed with the command modifier (and Shift when asked). */
export function keyLabel(key: string, shift = false, apple = onApple()): string {
  if (apple) return `⌘${shift ? "⇧" : ""}${key}`;
  return `Ctrl+${shift ? "Shift+" : ""}${key}`;
}

/**
 * The label of an action's keys: its first key, as the keyboard prints it. The
 * other keys are the same key read with Caps Lock or Shift ("k" and "K", "/"
 * and "?"), which the label need not name again.
 */
export function keysLabel(keys: readonly string[], shift = false, apple = onApple()): string {
  return keyLabel(keys[0].toUpperCase(), shift, apple);
}

/**
 * A shortcut as a tooltip names it. With Control, the terminal leaves the
 * plain presses to the shell and takes the Shift form, which the tooltip
 * names too: "Ctrl+W; Ctrl+Shift+W in the terminal". A shortcut that needs
 * Shift anyway, and Command on a Mac, act the same in the terminal.
 */
export function keyTip(key: string, shift = false, apple = onApple()): string {
  const label = keyLabel(key, shift, apple);
  return apple || shift ? label : `${label}; ${keyLabel(key, true, apple)} in the terminal`;
}

/** A label as the caps of its keys: "Ctrl+Shift+P" as Ctrl, Shift and P; "⌘⇧P" as ⌘, ⇧ and P. */
export function keyCaps(label: string): string[] {
  if (label.startsWith("⌘")) return Array.from(label);
  const parts = label.split("+");
  // A label ending in "+" names the plus key itself.
  return label.endsWith("+") ? [...parts.slice(0, -2), "+"] : parts;
}
