// Keys inside the terminal in the real program: Control-only presses reach
// the shell (readline's kill-line on Control+K), while Meta presses still act
// as the page's shortcuts (Meta+K opens the command palette). Control+2,
// Control+slash, Control+period and Control+semicolon arrive as the bytes a
// terminal sends for them, and none of them opens the emoji chooser, which
// would swallow the presses after it.
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { terminalRows, waitFor } from "./support/window";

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
