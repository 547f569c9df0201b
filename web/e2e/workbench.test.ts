// The Terminal and Code panels in the real program: a real login shell
// answers what the operator types and follows the panel's size, and a file
// under the projects folder is edited, saved and read back from disk.
import { execFileSync } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { waitFor } from "./support/window";

let program: Program;

let projectFile: string;

beforeAll(async () => {
  program = await startProgram({ env: { SHELL: "/bin/bash", PS1: "$ " } });
  // There before the Code panel first lists the projects folder.
  projectFile = path.join(program.home, "Projects", "demo", "hello.py");
  await mkdir(path.dirname(projectFile), { recursive: true });
  await writeFile(projectFile, "print('hello')\n");
  // A FIFO nothing writes into, which a read must refuse at once.
  execFileSync("mkfifo", [path.join(path.dirname(projectFile), "pipe")]);
  await program.driver.wait(async () => (await program.driver.findElements({ css: ".vantel-rail-btn" })).length > 0, 20_000);
});

afterAll(async () => {
  await program?.stop();
});

const SHOTS = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";
async function shot(name: string) {
  await new Promise((r) => setTimeout(r, 150));
  const png = await program.driver.takeScreenshot();
  await mkdir(SHOTS, { recursive: true });
  await writeFile(path.join(SHOTS, `${name}.png`), png, "base64");
}

const rail = async (tab: string) => (await program.driver.findElement({ css: `.vantel-rail-btn[data-tab="${tab}"]` })).click();

/** Opens an entry of the Code panel's explorer by its name, showing the explorer first when a narrow panel folded it. */
async function entry(name: string) {
  for (const toggle of await program.driver.findElements({ css: '.vantel-code-wrap[data-explorer="folded"] .vantel-code-explorer-toggle' })) {
    await toggle.click();
  }
  const found = await waitFor(
    async () => program.driver.findElements({ xpath: `//button[contains(@class,"vantel-code-entry")][.//span[text()="${name}"]]` }),
    (list) => list.length > 0,
    name,
  );
  await found[0].click();
}

/** The terminal's rows as text. */
const rows = async () =>
  (await program.driver.executeScript(
    `return [...document.querySelectorAll(".vantel-terminal .xterm-rows > div")]
       .map((row) => row.textContent.replace(/\\u00a0/g, " ").trimEnd());`,
  )) as string[];

async function typeInTerminal(text: string) {
  const input = await program.driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" });
  await input.sendKeys(text, Key.ENTER);
}

/** Runs `stty size` and answers the rows and columns the shell believes in. */
async function sttySize(): Promise<[number, number]> {
  const marker = `size-${Date.now()}`;
  await typeInTerminal(`echo ${marker} $(stty size)`);
  const found = await waitFor(rows, (r) => r.some((row) => new RegExp(`^${marker} \\d+ \\d+$`).test(row)), "stty size");
  const [, r, c] = found.find((row) => row.startsWith(`${marker} `))!.split(" ");
  return [Number(r), Number(c)];
}

describe("terminal panel", () => {
  it("runs the operator's commands in a real shell", async () => {
    await rail("terminal");
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-terminal-status" })).length, (n) => n > 0, "the panel");
    const status = async () => program.driver.findElement({ css: ".vantel-terminal-status" }).getText();
    await waitFor(status, (s) => s === "connected", "connected");
    await typeInTerminal("echo hello");
    const screen = await waitFor(rows, (r) => r.some((row) => row === "hello"), "the shell's answer");
    expect(screen.slice(0, 2)).toEqual(["Draxe Terminal", "Starting native PTY bridge..."]);
    await shot("e2e-terminal-hello");
  });

  it("tells the shell its new size when the panel is resized, without a window resize", async () => {
    const [rowsBefore, colsBefore] = await sttySize();
    expect(rowsBefore).toBe((await rows()).length);
    // A Code panel beside the terminal narrows it.
    await rail("code");
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-code-wrap" })).length, (n) => n > 0, "the code panel");
    const [rowsAfter, colsAfter] = await waitFor(sttySize, ([, c]) => c !== colsBefore, "a new size");
    expect(colsAfter).toBeLessThan(colsBefore);
    expect(rowsAfter).toBe((await rows()).length);
    await shot("e2e-terminal-resized");
  });
});

describe("code panel", () => {
  it("edits a file under the projects folder and saves it to disk", async () => {
    const file = projectFile;
    await rail("code");
    // The Code panel alone gets the whole width.
    for (const type of ["ai", "terminal"]) {
      for (const close of await program.driver.findElements({ css: `.vantel-panel[data-panel-type="${type}"] .vantel-panel-close` })) {
        await close.click();
      }
    }
    await entry("demo");
    await entry("hello.py");
    const language = await waitFor(
      async () => (await program.driver.findElements({ css: ".vantel-code-language" }))[0]?.getText(),
      (text) => text === "PYTHON",
      "the file",
    );
    expect(language).toBe("PYTHON");
    const content = await program.driver.findElement({ css: ".vantel-code-editor .cm-content" });
    await content.click();
    await content.sendKeys(Key.chord(Key.CONTROL, Key.END));
    await content.sendKeys("print('saved')");
    const shown = async () =>
      (await program.driver.executeScript(
        `return [...document.querySelectorAll(".vantel-code-editor .cm-line")].map((l) => l.textContent).join("\\n");`,
      )) as string;
    await waitFor(shown, (text) => text === "print('hello')\nprint('saved')", "the edit");
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-code-state-dirty" })).length, (n) => n > 0, "Unsaved");
    await content.sendKeys(Key.chord(Key.CONTROL, "s"));
    const saved = await waitFor(() => readFile(file, "utf8"), (text) => text.includes("saved"), "the file on disk");
    expect(saved).toBe("print('hello')\nprint('saved')");
    await shot("e2e-code-saved");
  });
});

describe("a file that is not a regular file", () => {
  const toasts = async () =>
    (await program.driver.executeScript(
      `return [...document.querySelectorAll(".vantel-toast-message")].map((t) => t.textContent);`,
    )) as string[];

  it("is refused by the Code panel with the reason, and the next file still opens", async () => {
    await rail("code");
    await entry("pipe");
    const failure = await waitFor(
      async () => (await program.driver.findElements({ css: ".vantel-code-state-error" }))[0]?.getAttribute("title"),
      (title) => Boolean(title),
      "the refusal",
    );
    expect(failure).toBe("Could not read pipe: failed to read file: not a regular file");
    const placeholder = await program.driver.findElement({ css: ".vantel-code-editor .cm-content" }).getText();
    expect(placeholder).toBe("[Could not read Projects/demo/pipe]");
    await shot("e2e-code-fifo-refused");
    await entry("hello.py");
    await waitFor(
      async () => (await program.driver.findElements({ css: ".vantel-code-language" }))[0]?.getText(),
      (text) => text === "PYTHON",
      "the next file",
    );
  });

  it("is refused by the composer's picker with the reason, and the next file still attaches", async () => {
    await rail("conversation");
    const attach = await waitFor(
      async () => program.driver.findElements({ css: 'button[title="Attach file (@)"]' }),
      (list) => list.length > 0,
      "the attach button",
    );
    await attach[0].click();
    const tab = await waitFor(
      async () => program.driver.findElements({ xpath: '//div[@class="vantel-picker-tabs"]/button[starts-with(text(),"Browse")]' }),
      (list) => list.length > 0,
      "the picker",
    );
    await tab[0].click();
    const row = async (name: string) => {
      const found = await waitFor(
        async () => program.driver.findElements({ xpath: `//button[contains(@class,"vantel-picker-row")][.//span[text()="${name}"]]` }),
        (list) => list.length > 0,
        name,
      );
      await found[0].click();
    };
    await row("demo");
    await row("pipe");
    await waitFor(toasts, (list) => list.includes("Read failed: failed to read file: not a regular file"), "the refusal");
    await shot("e2e-picker-fifo-refused");
    await row("hello.py");
    await waitFor(toasts, (list) => list.includes("Attached hello.py"), "the next file");
  });
});
