// The Code panel on very long lines in the real window: beside the
// Conversation and Terminal panels at 1200 x 800, a click on a long line,
// Control+Home, End and typing put the text at the line's end, where the
// cursor is drawn, and Control+S writes it there on disk.
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { waitFor, windowShot } from "./support/window";

let program: Program;
let folder: string;

beforeAll(async () => {
  program = await startProgram();
  await program.driver.manage().window().setRect({ width: 1200, height: 800 });
  folder = path.join(program.home, "Projects", "long");
  await mkdir(folder, { recursive: true });
  // There before the Code panel first lists the projects folder.
  for (const length of LENGTHS) await writeFile(path.join(folder, fileName(length)), `${longLine(length)}\nsecond line\n`);
  await program.driver.wait(async () => (await program.driver.findElements({ css: ".vantel-rail-btn" })).length > 0, 20_000);
});

afterAll(async () => {
  await program?.stop();
});

const rail = async (tab: string) => (await program.driver.findElement({ css: `.vantel-rail-btn[data-tab="${tab}"]` })).click();

/** Opens an entry of the Code panel's explorer by its name, showing the explorer first when the narrow panel folded it. */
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

/** The lengths of the long first lines, up to what the panel's 5 MiB file limit lets through. */
const LENGTHS = [20_000, 500_000, 2_000_000];
const fileName = (length: number) => `line-${length}.txt`;

/** A line of `length` characters whose every stretch reads differently, so an edit's place shows. */
const longLine = (length: number) => {
  let line = "";
  for (let i = 0; line.length < length; i += 1) line += `${i}:`;
  return line.slice(0, length);
};

describe("the Code panel beside the Conversation and Terminal panels at 1200 x 800", () => {
  it("opens three panels with the Code panel narrow", async () => {
    await rail("terminal");
    await rail("code");
    await entry("long");
    const width = await waitFor(
      async () =>
        (await program.driver.executeScript(
          `const el = document.querySelector('[data-panel-type="code"]'); return document.querySelectorAll(".vantel-panel").length === 3 && el ? Math.round(el.getBoundingClientRect().width) : 0;`,
        )) as number,
      (w) => w > 0,
      "three panels",
    );
    expect(width).toBeLessThan(500);
  });

  it.each(LENGTHS)("types at the end of a line of %i characters, where the cursor is", async (length) => {
    const name = fileName(length);
    const file = path.join(folder, name);
    await entry(name);
    await waitFor(
      async () => (await program.driver.executeScript(`return document.querySelector(".vantel-code-file-name")?.textContent ?? ""`)) as string,
      (text) => text === name,
      "the file",
    );
    const line = await waitFor(async () => (await program.driver.findElements({ css: ".vantel-code-editor .cm-line" }))[0], Boolean, "the first line");
    await line.click();
    const content = await program.driver.findElement({ css: ".vantel-code-editor .cm-content" });
    await content.sendKeys(Key.chord(Key.CONTROL, Key.HOME));
    await content.sendKeys(Key.END);
    await content.sendKeys("TYPED");
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-code-state-dirty" })).length, (n) => n > 0, "Unsaved");
    await content.sendKeys(Key.chord(Key.CONTROL, "s"));
    const saved = await waitFor(() => readFile(file, "utf8"), (text) => text.includes("TYPED"), "the file on disk");
    const at = saved.indexOf("TYPED");
    expect({ at, length: saved.length }).toEqual({ at: length, length: length + "TYPED\nsecond line\n".length });
    await windowShot(program, `code-long-line-${length}`);
  });
});
