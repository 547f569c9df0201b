// The shell's own operations: the window buttons, the home folder, the file
// operations inside the file scope and the system opener. Paths are relative
// to the home folder ("" is the home folder itself).
import { answerCloseRequests, invoke } from "../bridge";

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
}

export interface FileStat {
  isDirectory: boolean;
  isFile: boolean;
  size: number;
  /** Whether the operator may write it: false for a folder or anything but a file. */
  writable: boolean;
}

/** The main window's operations, each the command `shell.window.<op>`. */
export const WINDOW_OPS = ["minimize", "toggle_maximize", "close", "start_dragging"] as const;
export type WindowOp = (typeof WINDOW_OPS)[number];

export const shellApi = {
  window: (op: WindowOp) => invoke<null>(`shell.window.${op}`),
  homeDir: () => invoke<string>("shell.path.home_dir"),
  /** The absolute per-user data folder that holds the conversation store. */
  appDataDir: () => invoke<string>("shell.path.app_data_dir"),
  appInfo: () => invoke<{ name: string; version: string }>("shell.app.info"),
  readDir: (path: string) => invoke<DirEntry[]>("shell.fs.read_dir", { path }),
  readTextFile: (path: string) => invoke<string>("shell.fs.read_text_file", { path }),
  writeTextFile: (path: string, contents: string) => invoke<null>("shell.fs.write_text_file", { path, contents }),
  stat: (path: string) => invoke<FileStat>("shell.fs.stat", { path }),
  exists: (path: string) => invoke<boolean>("shell.fs.exists", { path }),
  openUrl: (url: string) => invoke<null>("shell.opener.open_url", { url }),
  /** Makes `text` the X primary selection, which a middle click pastes. */
  setPrimarySelection: (text: string) => invoke<null>("shell.selection.set_primary", { text }),
  /** The X primary selection's text, "" when nothing is selected. */
  primarySelection: () => invoke<string>("shell.selection.read_primary"),
  /** Asks `question` before the main window closes; false keeps it open. */
  answerCloseRequests,
};
