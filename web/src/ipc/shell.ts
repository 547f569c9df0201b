// The shell's own operations: the window buttons, the home folder, the file
// operations inside the file scope and the system opener. Paths are relative
// to the home folder ("" is the home folder itself).
import { answerCloseRequests, invoke } from "../bridge";

export type { AppInfo, DirEntry, FileStat } from "../contract";

/** The main window's operations, each the command `shell.window.<op>`. */
export const WINDOW_OPS = ["minimize", "toggle_maximize", "close", "start_dragging"] as const;
export type WindowOp = (typeof WINDOW_OPS)[number];

export const shellApi = {
  window: (op: WindowOp) => invoke(`shell.window.${op}`),
  homeDir: () => invoke("shell.path.home_dir"),
  /** The absolute per-user data folder that holds the conversation store. */
  appDataDir: () => invoke("shell.path.app_data_dir"),
  appInfo: () => invoke("shell.app.info"),
  readDir: (path: string) => invoke("shell.fs.read_dir", { path }),
  readTextFile: (path: string) => invoke("shell.fs.read_text_file", { path }),
  writeTextFile: (path: string, contents: string) => invoke("shell.fs.write_text_file", { path, contents }),
  stat: (path: string) => invoke("shell.fs.stat", { path }),
  exists: (path: string) => invoke("shell.fs.exists", { path }),
  openUrl: (url: string) => invoke("shell.opener.open_url", { url }),
  /** Makes `text` the X primary selection, which a middle click pastes. */
  setPrimarySelection: (text: string) => invoke("shell.selection.set_primary", { text }),
  /** The X primary selection's text, "" when nothing is selected. */
  primarySelection: () => invoke("shell.selection.read_primary"),
  /** Asks `question` before the main window closes; false keeps it open. */
  answerCloseRequests,
};
