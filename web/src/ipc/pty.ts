// The terminal session's commands and events. One session runs at a time; a
// new spawn replaces it.
import { invoke, listen, type Unlisten } from "../bridge";

export const ptyApi = {
  spawn: (rows: number, cols: number, cwd: string | null = null) => invoke<null>("pty_spawn", { rows, cols, cwd }),
  write: (data: string) => invoke<null>("pty_write", { data }),
  resize: (rows: number, cols: number) => invoke<null>("pty_resize", { rows, cols }),
  kill: () => invoke<null>("pty_kill"),
  /** The emulator has parsed `count` more of the output (UTF-16 code units). */
  ack: (count: number) => invoke<null>("pty_ack", { count }),
};

/** The shell's output, as text, in read order. */
export const onPtyData = (handler: (data: string) => void): Unlisten => listen<string>("pty://data", handler);
/** The shell closed its side of the terminal. */
export const onPtyEof = (handler: () => void): Unlisten => listen("pty://eof", () => handler());
/** The shell ended with this exit code. */
export const onPtyExit = (handler: (code: number) => void): Unlisten => listen<number>("pty://exit", handler);
