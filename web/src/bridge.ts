// The page's one way to the native side. The program installs
// `window.__VANTEL_IPC__` at document start in its own pages; every other
// module calls `invoke` and `listen` from here and never touches the global.
// Both are typed by the contract the native side declares (contract.ts): a
// command's name, its argument keys and their types, its answer, and each
// channel's name and payload are checked when the page is compiled.
import type { Channels, Commands } from "./contract";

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

export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Commands[N]["args"];
export type AnswerOf<N extends CommandName> = Commands[N]["answer"];
export type ChannelName = keyof Channels;

// A command whose arguments are all optional may be called without any.
type ArgsParameter<N extends CommandName> = {} extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];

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
export async function invoke<N extends CommandName>(name: N, ...given: ArgsParameter<N>): Promise<AnswerOf<N>> {
  const bridge = ipc();
  if (!bridge) throw NO_BRIDGE;
  const args: unknown = given[0];
  let normalised: unknown;
  try {
    normalised = JSON.parse(JSON.stringify(args ?? {}) ?? "{}");
  } catch (error) {
    throw `invalid args for ${name}: ${errorText(error)}`;
  }
  try {
    const result = await bridge.invoke(name, normalised);
    // The native side answers with what its row declares.
    return (result === undefined ? null : result) as AnswerOf<N>;
  } catch (error) {
    throw errorText(error);
  }
}

/**
 * Calls `handler` for every push on `channel`. Without the bridge (a page opened
 * outside the program) nothing arrives and the returned function does nothing.
 */
export function listen<C extends ChannelName>(channel: C, handler: (payload: Channels[C]) => void): Unlisten {
  const bridge = ipc();
  if (!bridge) return () => {};
  const stop = bridge.listen(channel, handler as (payload: unknown) => void);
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
