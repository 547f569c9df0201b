// Keys inside the terminal in the real program: Control-only presses reach
// the shell (readline's kill-line on Control+K), while Meta presses still act
// as the page's shortcuts (Meta+K opens the command palette), and so do the
// Shift forms of the Control shortcuts (Control+Shift+K). Control+2,
// Control+slash, Control+period and Control+semicolon arrive as the bytes a
// terminal sends for them, and none of them opens the emoji chooser, which
// would swallow the presses after it. Over the terminal, the palette and the
// help keep Tab and every other key from the shell, typed through X as the
// operator types them.
import { execFileSync } from "node:child_process";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { terminalRows, waitFor, windowShot } from "./support/window";

let program: Program;

beforeAll(async () => {
  program = await startProgram({ env: { SHELL: "/bin/bash", PS1: "$ " } });
  await program.driver.wait(async () => (await program.driver.findElements({ css: ".vantel-rail-btn" })).length > 0, 20_000);
});

afterAll(async () => {
  await program?.stop();
});

const rows = () => terminalRows(program);

// Read in the page, so a palette that leaves while it is looked for cannot
// go stale between finding it and handing it over.
const paletteOpen = async () =>
  (await program.driver.executeScript(`return document.querySelector('[aria-label="Command palette"]') !== null;`)) as boolean;

describe("keys inside the terminal", () => {
  it("leave Control+K to the shell and open the palette on Meta+K", async () => {
    await (await program.driver.findElement({ css: '.vantel-rail-btn[data-tab="terminal"]' })).click();
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-terminal-status" })).length, (n) => n > 0, "the panel");
    const status = async () => program.driver.findElement({ css: ".vantel-terminal-status" }).getText();
    await waitFor(status, (s) => s === "connected", "the shell");
    await waitFor(rows, (r) => r.slice(2).some((row) => /[$#]$/.test(row)), "the prompt");
    const input = await program.driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" });

    // Control+K with the cursor before "one" kills it, so the shell runs "echo two".
    await input.sendKeys("echo one", Key.ARROW_LEFT, Key.ARROW_LEFT, Key.ARROW_LEFT);
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
    await input.sendKeys("two", Key.ENTER);
    const screen = await waitFor(rows, (r) => r.includes("two") || r.includes("twoone"), "the shell's answer");
    expect(screen).toContain("two");
    expect(screen).not.toContain("twoone");
    expect(await paletteOpen()).toBe(false);

    await program.driver.actions().keyDown(Key.META).sendKeys("k").keyUp(Key.META).perform();
    await waitFor(paletteOpen, (open) => open, "the palette");
  });

  it("send Control+2, Control+slash, Control+period and Control+semicolon as their bytes", async () => {
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(paletteOpen, (open) => !open, "the palette to close");
    const input = await program.driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" });
    // The reader says it is ready only once the terminal is raw; the quotes
    // keep the typed line from reading as that word.
    await input.sendKeys(`clear; stty raw -echo; echo RE""ADY; head -c 5 | od -An -c; stty sane`, Key.ENTER);
    await waitFor(rows, (r) => r.some((row) => row.trim() === "READY"), "the reader");
    await new Promise((resolve) => setTimeout(resolve, 300));
    for (const key of ["2", "/", ".", ";"])
      await program.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
    await input.sendKeys("x");
    const screen = await waitFor(rows, (r) => r.some((row) => row.includes("\\0")), "the bytes read");
    const line = screen.find((row) => row.includes("\\0"))!;
    expect(line.trim().split(/\s+/)).toEqual(["\\0", "037", ".", ";", "x"]);
  });
});

/** Presses keys through X into the program's window, as the operator's keyboard does. */
function typeThroughX(...keys: string[]) {
  execFileSync("xdotool", ["search", "--name", "^Draxe Vantel$", "windowactivate", "--sync"]);
  for (const key of keys) execFileSync("xdotool", ["key", "--clearmodifiers", key]);
}

/** Where the focus is: the dialog's label, "terminal", or the focused element's tag. */
const focusPlace = async () =>
  (await program.driver.executeScript(`
    const el = document.activeElement;
    const dialog = el && el.closest("[role=dialog]");
    if (dialog) return dialog.getAttribute("aria-label");
    if (el && el.closest(".xterm")) return "terminal";
    return el ? el.tagName.toLowerCase() : "none";`)) as string;

/** Presses Tab `count` times through X, every third one with Shift, and gives where the focus was after each. */
async function tabWalk(count: number): Promise<string[]> {
  const places: string[] = [];
  for (let i = 0; i < count; i += 1) {
    typeThroughX(i % 3 === 2 ? "shift+Tab" : "Tab");
    places.push(await focusPlace());
  }
  return places;
}

describe("the palette and the help over the terminal, keys through X", () => {
  it("open from the terminal on Control+Shift+K and Control+Shift+/, keep Tab and every key from bash, and give the terminal its focus back", async () => {
    await (await program.driver.findElement({ css: ".vantel-terminal .xterm" })).click();
    await waitFor(focusPlace, (place) => place === "terminal", "the terminal's focus");
    typeThroughX(..."clear".split(""), "Return");
    await waitFor(rows, (r) => !r.some((row) => row.includes("echo")), "a clear screen");
    // The command prints 42; bash running it again would print a second one.
    typeThroughX(..."echo mark$((6*7))".split("").map((c) => ({ " ": "space", $: "dollar", "(": "parenleft", ")": "parenright", "*": "asterisk" })[c] ?? c), "Return");
    await waitFor(rows, (r) => r.some((row) => row.trim() === "mark42"), "the first answer");
    const answers = async () => (await rows()).filter((row) => row.trim() === "mark42").length;
    expect(await answers()).toBe(1);

    // Readline's kill-line stays the shell's: with the cursor before "one", Control+K kills it.
    typeThroughX(..."echo one".split("").map((c) => (c === " " ? "space" : c)), "Left", "Left", "Left", "ctrl+k", "t", "w", "o", "Return");
    await waitFor(rows, (r) => r.some((row) => row.trim() === "two"), "the shell's answer");
    expect((await rows()).some((row) => row.includes("twoone"))).toBe(false);
    expect(await paletteOpen()).toBe(false);

    typeThroughX("ctrl+shift+k");
    await waitFor(paletteOpen, (open) => open, "the palette");
    await waitFor(focusPlace, (place) => place === "Command palette", "the palette's focus");
    expect(await tabWalk(12)).toEqual(Array(12).fill("Command palette"));
    typeThroughX("Down", "Up", "ctrl+a");
    await windowShot(program, "palette-over-terminal");

    typeThroughX("ctrl+shift+slash");
    await waitFor(async () => (await program.driver.findElements({ css: '[role=dialog][aria-label="Keyboard shortcuts"]' })).length, (n) => n === 1, "the help");
    expect(await focusPlace()).toBe("Keyboard shortcuts");
    expect(await tabWalk(25)).toEqual(Array(25).fill("Keyboard shortcuts"));
    typeThroughX("Up", "Down", "Return", "ctrl+u", "x");
    await windowShot(program, "help-over-terminal");

    typeThroughX("Escape");
    await waitFor(async () => (await program.driver.findElements({ css: "[role=dialog]" })).length, (n) => n === 0, "the dialogs to close");
    await waitFor(focusPlace, (place) => place === "terminal", "the terminal's focus back");
    // Nothing typed in the dialogs reached bash: no history command ran
    // again, and the next line typed is the whole command.
    typeThroughX(..."echo after".split("").map((c) => (c === " " ? "space" : c)), "Return");
    const screen = await waitFor(rows, (r) => r.some((row) => row.trim() === "after"), "the shell's next answer");
    expect(screen.filter((row) => row.trim() === "mark42")).toHaveLength(1);
    expect(screen.filter((row) => row.trim() === "two")).toHaveLength(1);
    expect(screen.filter((row) => row.includes("echo after"))).toEqual([expect.stringMatching(/[$#] echo after$/)]);
  });
});
