// Puts the keyboard focus in the composer after the actions that lead the
// operator there: a new conversation, an attached file, a closed picker or
// palette, a terminal snip. The composer may not stand yet (the tab is
// switching, the panel is mounting) or may be disabled for a moment, so the
// request is tried again at the next frames for a short while, and waits
// while a dialog holds the keyboard.
import { useEffect, useRef, type RefObject } from "react";
import { keyboardHeld } from "../ui/keyboardHold";

const TRIES = 30;

/** The composer to type in: the focused panel's, else the first one shown. */
export function composerField(root: ParentNode = document): HTMLTextAreaElement | null {
  const usable = (field: HTMLTextAreaElement | null) => (field && !field.disabled && field.getClientRects().length > 0 ? field : null);
  const focused = usable(root.querySelector<HTMLTextAreaElement>(".vantel-panel-focused .vantel-composer-input"));
  if (focused) return focused;
  for (const field of root.querySelectorAll<HTMLTextAreaElement>(".vantel-composer-input")) {
    if (usable(field)) return field;
  }
  return null;
}

/**
 * Focuses the field with the caret after its text: a draft that comes back
 * is typed on, not typed in front of.
 */
export function focusAtEnd(field: HTMLTextAreaElement): void {
  field.focus();
  const end = field.value.length;
  field.setSelectionRange(end, end);
}

let request = 0;

/**
 * Focuses the composer once it can take the focus; a newer request replaces
 * an older one. With `now`, the first try is made at once rather than at the
 * next frame, for an action after which the operator types straight on.
 */
export function focusComposer(options: { now?: boolean } = {}): void {
  if (typeof document === "undefined") return;
  const mine = ++request;
  let left = TRIES;
  const attempt = () => {
    if (mine !== request) return;
    const field = keyboardHeld() ? null : composerField();
    if (field) {
      if (document.activeElement !== field) focusAtEnd(field);
      if (document.activeElement === field) return;
    }
    if (--left > 0) requestAnimationFrame(attempt);
  };
  // At once when asked, so that the keys typed next reach the composer and
  // not the button or key that asked for it.
  if (options.now) attempt();
  else requestAnimationFrame(attempt);
}

/**
 * Whether the end of a run should give the focus back to the composer: the
 * composer is disabled while the run goes, so a focus it held fell to the
 * page body; a focus the operator put elsewhere meanwhile (the terminal, a
 * field) stays where they put it.
 */
export function focusReturnsAfterRun(active: Element | null, composer: Element | null): boolean {
  if (!active || active === document.body || active === document.documentElement) return true;
  return !!composer && composer.contains(active);
}

/** Puts the cursor back in the composer when a run ends, unless the operator moved it elsewhere meanwhile. */
export function useFocusAfterRun(field: RefObject<HTMLTextAreaElement | null>, running: boolean): void {
  const wasRunning = useRef(running);
  useEffect(() => {
    const ended = wasRunning.current && !running;
    wasRunning.current = running;
    if (!ended) return;
    const composer = field.current?.closest(".vantel-composer") ?? null;
    if (focusReturnsAfterRun(document.activeElement, composer)) focusComposer();
  }, [field, running]);
}
