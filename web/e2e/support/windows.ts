// The program's windows as the X server lists them, and a patient wait.
import { execFileSync } from "node:child_process";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

/** The titles of the program's top-level windows on the test display. */
export function windowTitles(): string[] {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return [...tree.matchAll(/0x[0-9a-f]+ "([^"]*)": \("draxe-vantel"/g)].map((m) => m[1]);
}

/** Resolves with the probe's first value that is not undefined; rejects after about `tries` tenths of a second. */
export async function until<T>(probe: () => T | undefined, what: string, tries = 100): Promise<T> {
  for (let i = 0; i < tries; i++) {
    const value = probe();
    if (value !== undefined) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

export interface DialogWindow {
  id: string;
  title: string;
  /** The window it belongs to (WM_TRANSIENT_FOR), as X prints its id. */
  transientFor: string | null;
}

/** The program's dialog windows on the test display: its top-level windows whose type is a dialog. */
export function dialogWindows(): DialogWindow[] {
  let ids: string[];
  try {
    ids = execFileSync("xdotool", ["search", "--class", "draxe-vantel"], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    // xdotool exits with 1 when nothing matches.
    return [];
  }
  return ids.flatMap((id) => {
    let props: string;
    try {
      props = execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR", "_NET_WM_NAME", "_NET_WM_STATE"], { encoding: "utf8" });
    } catch {
      return [];
    }
    if (!/_NET_WM_WINDOW_TYPE_DIALOG/.test(props)) return [];
    const title = /_NET_WM_NAME\(UTF8_STRING\) = "([^"]*)"/.exec(props)?.[1] ?? "";
    const transientFor = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(props)?.[1] ?? null;
    return [{ id, title, transientFor }];
  });
}

/** Clicks inside the window with this title, at `xShare` of its width and half its height, as the operator would. */
export function clickWindow(title: string, xShare = 0.5): void {
  const id = execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0];
  const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
  const width = Number(/WIDTH=(\d+)/.exec(geometry)![1]);
  const height = Number(/HEIGHT=(\d+)/.exec(geometry)![1]);
  execFileSync("xdotool", ["mousemove", "--window", id, String(Math.round(width * xShare)), String(Math.round(height / 2)), "click", "1"]);
}

/**
 * The colour, as "#rrggbb", of one pixel of what the window with this title
 * shows, `x` and `y` from its top left corner. The window is raised first, so
 * no other window covers the pixel.
 */
export function windowPixel(title: string, x: number, y: number): string {
  const id = execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0];
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  return execFileSync("python3", [fileURLToPath(new URL("window_pixel.py", import.meta.url)), id, String(x), String(y)], { encoding: "utf8" }).trim();
}

/** Answers a dialog from the keyboard, as the operator would: Return takes its default button, Escape cancels. */
export function answerDialog(id: string, key: "Return" | "Escape"): void {
  execFileSync("xdotool", ["windowactivate", "--sync", id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", key]);
}

/** A picture of the whole test display (with the program's own dialogs), beside the other screenshots. */
export async function screenShot(name: string): Promise<void> {
  const folder = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";
  await mkdir(folder, { recursive: true });
  try {
    execFileSync("import", ["-window", "root", path.join(folder, `${name}.png`)]);
  } catch {
    // A picture is for the eye only; without imagemagick there is none.
  }
}
