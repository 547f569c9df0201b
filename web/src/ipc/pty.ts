// The terminal session's commands and events. One session runs at a time; a
// new spawn replaces it.
import { invoke, listen, type Unlisten } from "../bridge";

export const ptyApi = {
  spawn: (rows: number, cols: number, cwd: string | null = null) => invoke("pty_spawn", { rows, cols, cwd }),
  write: (data: string) => invoke("pty_write", { data }),
  resize: (rows: number, cols: number) => invoke("pty_resize", { rows, cols }),
  kill: () => invoke("pty_kill"),
  /** The emulator has parsed `count` more of the output (UTF-16 code units). */
  ack: (count: number) => invoke("pty_ack", { count }),
};

/** The shell's output, as text, in read order. */
export const onPtyData = (handler: (data: string) => void): Unlisten => listen("pty://data", handler);
/** The shell closed its side of the terminal. */
export const onPtyEof = (handler: () => void): Unlisten => listen("pty://eof", () => handler());
/** The shell ended with this exit code. */
export const onPtyExit = (handler: (code: number) => void): Unlisten => listen("pty://exit", handler);
