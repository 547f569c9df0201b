// The page's one way to the native side. The program installs
// `window.__VANTEL_IPC__` at document start in its own pages; every other
// module calls `invoke` and `listen` from here and never touches the global.

export type Unlisten = () => void;

interface VantelIpc {
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __VANTEL_IPC__?: VantelIpc;
    __VANTEL_MAY_CLOSE__?: () => boolean;
  }
}

export const NO_BRIDGE = "bridge unavailable";

function ipc(): VantelIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__VANTEL_IPC__;
}

/** A rejection of the bridge is always a plain string. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && "message" in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

/**
 * Calls a command or shell operation. The arguments are JSON-normalised first:
 * an object holding a function would never reach the native side.
 */
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = ipc();
  if (!bridge) throw NO_BRIDGE;
  let normalised: unknown;
  try {
    normalised = JSON.parse(JSON.stringify(args ?? {}) ?? "{}");
  } catch (error) {
    throw `invalid args for ${name}: ${errorText(error)}`;
  }
  try {
    const result = await bridge.invoke(name, normalised);
    return (result === undefined ? null : result) as T;
  } catch (error) {
    throw errorText(error);
  }
}

/**
 * Calls `handler` for every push of `event`. Without the bridge (a page opened
 * outside the program) nothing arrives and the returned function does nothing.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = ipc();
  if (!bridge) return () => {};
  const stop = bridge.listen(event, handler as (payload: unknown) => void);
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    stop();
  };
}

/**
 * Answers the window's close requests: before the main window closes, by its
 * own title bar or by the window manager, the program calls `question`, and
 * the window stays when it returns false. The returned function stops answering.
 */
export function answerCloseRequests(question: () => boolean): Unlisten {
  if (typeof window === "undefined") return () => {};
  window.__VANTEL_MAY_CLOSE__ = question;
  return () => {
    if (window.__VANTEL_MAY_CLOSE__ === question) delete window.__VANTEL_MAY_CLOSE__;
  };
}
