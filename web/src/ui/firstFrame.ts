// The page's first frame: what it does not show (closed dialogs, toasts,
// error pills, and the shell while the splash covers it) mounts once that
// frame has been painted, so the first frame waits only for what it shows.
import { useSyncExternalStore } from "react";

// A page that draws no frames (a hidden view) still mounts everything soon.
const FIRST_FRAME_LIMIT_MS = 250;

let painted = false;
let scheduled = false;
const listeners = new Set<() => void>();

function markPainted() {
  if (painted) return;
  painted = true;
  for (const listener of [...listeners]) listener();
}

function schedule() {
  if (scheduled) return;
  scheduled = true;
  // The timeout queued from the frame callback runs after that frame is painted.
  requestAnimationFrame(() => setTimeout(markPainted));
  setTimeout(markPainted, FIRST_FRAME_LIMIT_MS);
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  schedule();
  return () => listeners.delete(listener);
}

/** Whether the page's first frame has been painted; the caller renders again once it has. */
export function useFirstFramePainted(): boolean {
  return useSyncExternalStore(subscribe, () => painted, () => painted);
}
