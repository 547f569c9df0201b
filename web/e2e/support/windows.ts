// The program's windows as the X server lists them, and a patient wait.
import { execFileSync } from "node:child_process";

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
