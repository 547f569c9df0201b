// The engine link's commands and events as the page uses them. Each command
// passes its arguments under the command's own keys and answers or rejects as
// the command does, except `abort`, which answers false instead of rejecting.
import { invoke, listen, type Unlisten } from "../bridge";

export interface Message {
  role: "system" | "user" | "assistant";
  content: string;
}

export const engineApi = {
  chat: (messages: Message[], model: string | null = null) => invoke("ostrel_chat", { messages, model: model ?? null }),
  abort: async (): Promise<boolean> => {
    try {
      return (await invoke("ostrel_abort")) === true;
    } catch {
      return false;
    }
  },
  introspect: () => invoke("ostrel_introspect"),
  startDryRun: (prompt: string) => invoke("start_dry_run", { prompt }),
  getEngineUrl: () => invoke("get_engine_url"),
  setEngineUrl: (url: string) => invoke("set_engine_url", { url }),
};

/** One engine event object per push, as it came; `readEngineEvent` (engineEvents.ts) reads it. */
export const onEngineEvent = (handler: (payload: unknown) => void): Unlisten => listen("vrem://event", handler);
/** The end of one stream. */
export const onEngineEof = (handler: () => void): Unlisten => listen("vrem://eof", () => handler());
export const onEngineConnected = (handler: (connected: boolean) => void): Unlisten =>
  listen("engine://connected", handler);
