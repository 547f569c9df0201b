// Small helpers the end-to-end tests share: a command through the page's own
// bridge that must succeed, a wait for what the window shows, and a screenshot
// of the window for checking by eye.
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import type { Program } from "./program";

/** The answer of a command the test needs to succeed; a rejection fails the test with the command's name. */
export async function okCall<T>(program: Program, name: string, args: unknown = {}): Promise<T> {
  const answer = await program.invoke(name, args);
  if (answer.error !== undefined) throw new Error(`${name}: ${answer.error}`);
  return answer.ok as T;
}

/** A screenshot for checking by eye, outside the repository. */
export async function windowShot(program: Program, name: string): Promise<void> {
  const folder = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";
  await mkdir(folder, { recursive: true });
  // Right after a change the window may still show the frame before it.
  await program.driver.executeAsyncScript(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)));",
  );
  await writeFile(path.join(folder, `e2e-${name}.png`), await program.driver.takeScreenshot(), "base64");
}

/** The first value of `read` that passes `test`, read every tenth of a second; rejects after `timeout` ms with what it last saw. */
export async function waitFor<T>(read: () => Promise<T>, test: (value: T) => boolean, what: string, timeout = 20_000): Promise<T> {
  const end = Date.now() + timeout;
  let last: T | undefined;
  while (Date.now() < end) {
    last = await read();
    if (test(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}; last saw ${JSON.stringify(last)}`);
}

/** The Terminal panel's rows as text, trailing blanks trimmed. */
export async function terminalRows(program: Program): Promise<string[]> {
  return (await program.driver.executeScript(
    `return [...document.querySelectorAll(".vantel-terminal .xterm-rows > div")]
       .map((row) => row.textContent.replace(/\\u00a0/g, " ").trimEnd());`,
  )) as string[];
}
