// Code that the first screen does not need lives in chunks of its own. A
// part is one such chunk: loaded on first use or fetched ahead while the
// page is idle, and kept once loaded so that a later render can use it at
// once instead of waiting a turn behind a suspense boundary.
import { useEffect, useSyncExternalStore } from "react";

export interface LazyPart<M> {
  /** The module once it has loaded, else null. */
  loaded(): M | null;
  /** Loads the module, or joins the load under way; after a failure the next call tries afresh. */
  load(): Promise<M>;
  /** Loads ahead of use; a failure is left for the first real use to meet. */
  preload(): Promise<void>;
  /** Calls `listener` once the module has loaded. */
  subscribe(listener: () => void): () => void;
}

export function lazyPart<M>(importer: () => Promise<M>): LazyPart<M> {
  let module: M | null = null;
  let pending: Promise<M> | null = null;
  const listeners = new Set<() => void>();
  const load = () => {
    if (module) return Promise.resolve(module);
    pending ??= importer().then(
      (loaded) => {
        module = loaded;
        for (const listener of [...listeners]) listener();
        return loaded;
      },
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };
  return {
    loaded: () => module,
    load,
    preload: () => load().then(
      () => undefined,
      () => undefined,
    ),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * The part's module once loaded; asks for it while `need` holds. A chunk that
 * cannot be loaded leaves a console line, and is asked for again the next
 * time it is needed; until then the caller keeps showing its stand-in.
 */
export function useLazyPart<M>(part: LazyPart<M>, need = true): M | null {
  const module = useSyncExternalStore(part.subscribe, part.loaded, part.loaded);
  useEffect(() => {
    if (need && !module) part.load().catch((error: unknown) => console.error("a part of the page failed to load:", error));
  }, [part, need, module]);
  return module;
}

/**
 * Runs `work` once the page is idle after its first frames: in an idle
 * callback where the web view has them, else after a short timeout.
 */
export function whenIdle(work: () => void, timeoutMs = 500): () => void {
  if (typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(work, { timeout: timeoutMs });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(work, Math.min(timeoutMs, 200));
  return () => clearTimeout(timer);
}
