// What an open modal dialog does with the keyboard. While it is open the
// dialog on top holds it: Tab and Shift+Tab walk its own fields and wrap
// around, a focus that lands outside it (a panel that asks for it, a field
// removed under the cursor) is taken back, and no key event goes on to the
// listeners the panels behind keep on the window. When it closes, the focus
// goes back to the element that had it when the dialog opened, unless
// something else took it meanwhile. Dialogs that open over each other stack:
// the newest holds the keyboard, and a dialog that closes under another one
// hands its opener on to the dialog that opened from inside it.

interface Hold {
  panel: HTMLElement;
  /** Where the focus was when the dialog opened; null for none (the page body). */
  opener: HTMLElement | null;
  /** The last element inside the dialog that had the focus. */
  last: HTMLElement | null;
  /** Called when the dialog closes and there is nothing to give the focus back to. */
  onNoOpener?: () => void;
}

const holds: Hold[] = [];
/** Dialogs that have closed and will give the focus back once the key that closed them is through. */
const closing = new Set<Hold>();

/** Whether an open dialog holds the keyboard. */
export const keyboardHeld = (): boolean => holds.length > 0;

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[contenteditable='true']",
  "[tabindex]",
].join(",");

/** The elements Tab walks inside `root`, in the page's order: shown, enabled, not taken out of the order. */
export function tabbables(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);
}

/** The element Tab (step 1) or Shift+Tab (step -1) moves to from `from`, wrapping around; null when there is none. */
export function nextTabbable(list: readonly HTMLElement[], from: Element | null, step: 1 | -1): HTMLElement | null {
  if (list.length === 0) return null;
  const at = from ? list.indexOf(from as HTMLElement) : -1;
  if (at < 0) return step === 1 ? list[0] : list[list.length - 1];
  return list[(at + step + list.length) % list.length];
}

const top = (): Hold | undefined => holds[holds.length - 1];

const focusable = (el: HTMLElement | null): el is HTMLElement => !!el && el.isConnected && el !== document.body;

/** Puts the focus back inside the dialog on top: where it last was, else on the dialog itself. */
function recapture(hold: Hold) {
  const target = hold.last && hold.last.isConnected && hold.panel.contains(hold.last) ? hold.last : hold.panel;
  target.focus({ preventScroll: true });
}

function onFocusIn(event: FocusEvent) {
  const hold = top();
  if (!hold) return;
  const target = event.target as Node | null;
  if (target instanceof HTMLElement && hold.panel.contains(target)) {
    hold.last = target;
    return;
  }
  recapture(hold);
}

function onKeyDown(event: KeyboardEvent) {
  const hold = top();
  if (!hold || event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
  event.preventDefault();
  const next = nextTabbable(tabbables(hold.panel), document.activeElement, event.shiftKey ? -1 : 1);
  (next ?? hold.panel).focus();
}

// After the page's own handlers (the dialog's, which sit below the document)
// have seen a key, it stops here, so that a panel's listener on the window
// does not act on a key typed into a dialog. The dialogs' own window
// listeners listen in the capture phase, before this.
function stopAtDocument(event: KeyboardEvent) {
  if (holds.length > 0) event.stopPropagation();
}

const KEY_EVENTS = ["keydown", "keyup", "keypress"] as const;

function listen(on: boolean) {
  if (on) {
    document.addEventListener("focusin", onFocusIn, true);
    window.addEventListener("keydown", onKeyDown, true);
    for (const type of KEY_EVENTS) document.addEventListener(type, stopAtDocument);
  } else {
    document.removeEventListener("focusin", onFocusIn, true);
    window.removeEventListener("keydown", onKeyDown, true);
    for (const type of KEY_EVENTS) document.removeEventListener(type, stopAtDocument);
  }
}

/**
 * Gives the keyboard to the dialog `panel` (which must be able to take the
 * focus itself, with a tabindex of -1) until the returned function is
 * called. `onNoOpener` runs at the end when the focus had nowhere to go back to.
 */
export function holdKeyboard(panel: HTMLElement, onNoOpener?: () => void): () => void {
  const active = document.activeElement as HTMLElement | null;
  let opener = focusable(active) && !panel.contains(active) ? active : null;
  // Opened by a dialog that is closing (a palette command), or the same
  // dialog held again at once (a remount): it gives the focus back where
  // that one would have.
  for (const gone of closing) {
    if (gone.panel !== panel && !(opener && gone.panel.contains(opener))) continue;
    closing.delete(gone);
    opener = gone.opener;
  }
  const hold: Hold = { panel, opener, last: null, onNoOpener };
  if (holds.length === 0) listen(true);
  holds.push(hold);
  if (!panel.contains(document.activeElement)) panel.focus({ preventScroll: true });
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const at = holds.indexOf(hold);
    const wasTop = at === holds.length - 1;
    holds.splice(at, 1);
    if (holds.length === 0) listen(false);
    if (!wasTop) {
      // A dialog opened from inside this one gives the focus back to where this one came from.
      for (const above of holds.slice(at)) if (above.opener && panel.contains(above.opener)) above.opener = hold.opener;
      return;
    }
    // Not while the key that closed the dialog is still being handled: the
    // web view sends that key's keypress (Escape's too) to whatever has the
    // focus by then, and the terminal would send it to the shell.
    closing.add(hold);
    setTimeout(() => {
      if (closing.delete(hold)) giveBack(hold);
    }, 0);
  };
}

/** Gives the focus back when a dialog has closed, unless something else took it meanwhile. */
function giveBack(hold: Hold) {
  const now = document.activeElement;
  // Something outside took the focus as the dialog closed (a command the
  // dialog ran): it keeps it.
  if (now && now !== document.body && !hold.panel.contains(now)) return;
  const below = top();
  if (focusable(hold.opener) && (!below || below.panel.contains(hold.opener))) {
    hold.opener.focus({ preventScroll: true });
    // An opener that can no longer take the focus (its panel is hidden) counts as none.
    if (document.activeElement === hold.opener) return;
  }
  if (below) recapture(below);
  else hold.onNoOpener?.();
}
