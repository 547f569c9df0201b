// The error pills in the real window: a send with neither the engine program
// nor the dry run there brings two pills, which lie over the page 48 px
// below the window's top while the panel row and the composer stay where
// they were.
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { waitFor, windowShot } from "./support/window";

let program: Program;
let scratch: string;

beforeAll(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), "vantel-pills-"));
  // An engine program that is not there, and no dry run in the home folder.
  program = await startProgram({ env: { OSTREL_BIN: path.join(scratch, "missing", "ostrel") } });
  await program.driver.manage().window().setRect({ width: 1200, height: 800 });
  await program.driver.wait(
    async () => program.driver.executeScript(`return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`),
    30_000,
  );
});

afterAll(async () => {
  await program?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

interface Layout {
  body: number;
  panels: number[];
  composer: number;
  stackTop: number | null;
  pills: string[];
  settled: boolean;
}

/** Where the workspace's row, its panels and the composer stand, and the pills with the stack's top. */
const layout = async () =>
  (await program.driver.executeScript(`
    const top = (el) => Math.round(el.getBoundingClientRect().top);
    const stack = document.querySelector(".vantel-pills");
    return {
      body: top(document.querySelector(".vantel-body")),
      panels: [...document.querySelectorAll(".vantel-panel")].map(top),
      composer: top(document.querySelector('[data-panel-type="ai"] .vantel-composer-input')),
      stackTop: stack && stack.childElementCount ? Math.round(stack.getBoundingClientRect().top) : null,
      pills: [...document.querySelectorAll(".vantel-pill")].map((pill) => pill.getAttribute("data-code")),
      // The composer's and the pills' entrances have ended.
      settled: [document.querySelector(".vantel-composer"), ...document.querySelectorAll(".vantel-pill")].every(
        (el) => el && getComputedStyle(el).transform === "none" && getComputedStyle(el).opacity === "1"),
    };`)) as Layout;

describe("error pills in the real window", () => {
  it("two pills lie over the page: the panel row and the composer do not move", async () => {
    const before = await waitFor(layout, (l) => l.settled && l.pills.length === 0, "the settled page");
    const input = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
    await input.sendKeys("Hello", Key.ENTER);
    const after = await waitFor(layout, (l) => l.pills.length === 2 && l.settled, "two pills");
    expect([...after.pills].sort()).toEqual(["DRY_RUN_UNAVAILABLE", "OSTREL_UNAVAILABLE"]);
    expect(after.stackTop).toBe(48);
    expect({ body: after.body, panels: after.panels, composer: after.composer }).toEqual({
      body: before.body,
      panels: before.panels,
      composer: before.composer,
    });
    await windowShot(program, "pills-over-page");
  });
});
