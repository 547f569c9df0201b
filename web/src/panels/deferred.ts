// Effects that reach outside the page (a window, a probe) must run once per
// mount. StrictMode mounts, unmounts and mounts again at once in development
// and in tests; queueing the work behind a zero timeout lets the first
// mount's cleanup cancel it before anything is sent.

/** Runs `work` after the current task unless the returned cleanup runs first. */
export function deferred(work: () => void): () => void {
  const timer = setTimeout(work, 0);
  return () => clearTimeout(timer);
}
