// Puts the keyboard focus in the focused panel's body when the operator opens
// or selects a panel (from the palette, the rail or the quick-add buttons), so
// that what they type next lands there: the composer of a conversation, the
// terminal, the editor, or else the body's first field. A body may still be
// loading its code or starting (the terminal's emulator makes its input only
// once it runs), so the request is tried again at the next frames for a while.
// While a dialog holds the keyboard the request waits: the panel gets the
// focus if the dialog closes within that while.
import { usePanelsStore } from "../stores/panels";
import { keyboardHeld } from "../ui/keyboardHold";

const TRIES = 180;

// The body's own place to type, in the order a body holds them. A code panel
// without an open file offers its explorer's entries instead of an editor, or
// the button that shows the explorer when it is folded away.
const TARGETS = [
  ".vantel-composer-input:not([disabled])",
  ".xterm-helper-textarea",
  ".cm-content",
  ".vantel-code-wrap[data-file='none'] .vantel-code-entry",
  ".vantel-code-wrap[data-file='none'][data-explorer='folded'] .vantel-code-explorer-toggle",
  "input:not([disabled]):not([type='hidden']), textarea:not([disabled])",
];

/** The element to type in inside a panel body's host; null while it has none on screen. */
export function panelInput(host: ParentNode): HTMLElement | null {
  for (const selector of TARGETS) {
    for (const el of host.querySelectorAll<HTMLElement>(selector)) {
      if (el.getClientRects().length > 0 || el.classList.contains("xterm-helper-textarea")) return el;
    }
  }
  return null;
}

let request = 0;

/** Focuses the focused panel's body once it can take the focus; a newer request replaces an older one. */
export function focusFocusedPanel(): void {
  if (typeof document === "undefined") return;
  const mine = ++request;
  let left = TRIES;
  let revealed = false;
  const attempt = () => {
    if (mine !== request) return;
    if (keyboardHeld()) {
      if (--left > 0) requestAnimationFrame(attempt);
      return;
    }
    const panel = usePanelsStore.getState().panels.find((p) => p.focused);
    const host = panel ? document.querySelector<HTMLElement>(`.vantel-panel-body > .vantel-panel-host[data-panel-id="${CSS.escape(panel.id)}"]`) : null;
    // A workspace wider than the window shows the panel whole first.
    if (host && !revealed) {
      revealed = true;
      host.closest(".vantel-panel")?.scrollIntoView({ block: "nearest", inline: "nearest" });
    }
    const target = host ? panelInput(host) : null;
    if (target) {
      target.focus();
      if (document.activeElement === target) return;
    }
    if (--left > 0) requestAnimationFrame(attempt);
  };
  requestAnimationFrame(attempt);
}

/** Drops a focus request still waiting: something else (the conversation list) takes the focus instead. */
export function cancelPanelFocus(): void {
  request++;
}
