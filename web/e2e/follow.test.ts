// The conversation view in the real window follows a run whose additions are
// taller than the view (a long reasoning, two tool cards, a segment end and a
// long Markdown answer with a table, a code block and a list), ends with the
// answer's end in view and the cursor back in the composer, and opens a
// conversation again at its end after a reload.
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writeEngine, type EngineStep } from "./support/fakeEngine";
import { startProgram, type Program } from "./support/program";
import { waitFor, windowShot } from "./support/window";

let program: Program;
let scratch: string;
let engine: string;

const ANSWER = [
  "Here is the whole picture.\n\n",
  "| Stage | Lines | Owner |\n|---|---|---|\n",
  ...Array.from({ length: 8 }, (_, i) => `| stage ${i} | ${i * 40} | team ${i % 3} |\n`),
  "\n```python\n",
  ...Array.from({ length: 12 }, (_, i) => `def step_${i}(x):\n    return x >= ${i} and x -- 1\n`),
  "```\n\n",
  ...Array.from({ length: 15 }, (_, i) => `${i + 1}. Item ${i + 1}: a point worth a line of its own, said at some length.\n`),
  "\nThat is the end of the answer.",
];

// Each part of the run arrives in its own frames, as a real engine's does.
const RUN: EngineStep[] = [
  { type: "ready", model: "fake-7b" },
  ...Array.from({ length: 6 }, () => [{ type: "reasoning", delta: "Weighing the parts one by one. ".repeat(12) }, { pause: 0.05 }]).flat(),
  { type: "tool", name: "read_file", args: { path: "notes.txt" }, result: "one\n".repeat(30), duration_ms: 12 },
  { pause: 0.05 },
  { type: "tool", name: "list_dir", args: { path: "." }, result: "a\nb\nc\n".repeat(10), duration_ms: 9 },
  { pause: 0.05 },
  { type: "token", delta: "First, the outline of what follows, long enough to take a few lines. ".repeat(6) },
  { type: "segment_end" },
  { pause: 0.05 },
  ...ANSWER.map((delta) => [{ type: "token", delta }, { pause: 0.02 }]).flat(),
  { type: "done", tokens: 900, elapsed_ms: 3000, ttft_ms: 40 },
];

interface View {
  running: boolean;
  turns: number;
  /** The turns shown with the ids the store gave them. */
  stored: number;
  /** How far the end of the content is below the bottom of the view, in pixels. */
  below: number;
  focusInComposer: boolean;
}

const view = async () =>
  (await program.driver.executeScript(`
    const panel = document.querySelector('[data-panel-type="ai"]');
    const scroll = panel && panel.querySelector(".vantel-conv-scroll");
    if (!scroll) return null;
    return {
      running: !!panel.querySelector(".vantel-composer-stop"),
      turns: panel.querySelectorAll("article[data-role]").length,
      stored: panel.querySelectorAll("article[data-turn-id^='turn_']").length,
      below: Math.round(scroll.scrollHeight - scroll.scrollTop - scroll.clientHeight),
      focusInComposer: document.activeElement === panel.querySelector(".vantel-composer-input"),
    };`)) as View | null;

async function waitForList() {
  await program.driver.wait(
    async () => program.driver.executeScript(`return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`),
    30_000,
  );
}

beforeAll(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), "vantel-follow-"));
  engine = path.join(scratch, "bin", "ostrel");
  program = await startProgram({ env: { OSTREL_BIN: engine } });
  await program.driver.manage().window().setRect({ width: 1200, height: 800 });
  await waitForList();
});

afterAll(async () => {
  await program?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("the conversation view in the real window", () => {
  it("follows a run of tall additions to its end and gives the cursor back to the composer", async () => {
    await writeEngine(engine, RUN);
    const input = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
    await input.sendKeys("Tell me everything about the pipeline.", Key.ENTER);
    await waitFor(view, (v) => !!v && v.running, "the run to start");
    // While it streams, the live end stays in view.
    const seen: number[] = [];
    const ended = await waitFor(
      async () => {
        const v = await view();
        if (v && v.running) seen.push(v.below);
        return v;
      },
      (v) => !!v && !v.running && v.turns === 3,
      "the run to end with its turns",
    );
    expect(ended?.turns).toBe(3);
    // The finished answer lays out (highlighting, the table), its turns take
    // the ids the store gives them (each shown anew), and the view stays at the end.
    const settled = await waitFor(
      view,
      (v) => !!v && v.stored === 3 && v.below < 2 && v.focusInComposer,
      "the stored turns, the end in view and the cursor in the composer",
      10_000,
    );
    expect(settled).toMatchObject({ running: false, focusInComposer: true, stored: 3 });
    await windowShot(program, "follow-end");
    expect((await view())?.below).toBeLessThan(2);
    // The live end was never left far below while nobody scrolled.
    expect(seen.filter((below) => below > 400)).toEqual([]);
  });

  it("leaves the composer at least 280 px wide with the Terminal and Code panels beside it at 1200 x 800", async () => {
    for (const title of ["Open Terminal panel", "Open Code panel"]) {
      // The terminal keeps Control+K for its shell: the palette is opened from the composer.
      await (await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' })).click();
      await program.driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
      const search = await program.driver.wait(async () => (await program.driver.findElements({ css: "input[aria-label='Search commands']" }))[0], 10_000);
      await search.sendKeys(title, Key.ENTER);
      await program.driver.wait(async () => (await program.driver.findElements({ css: "input[aria-label='Search commands']" })).length === 0, 10_000);
    }
    const widths = async () =>
      (await program.driver.executeScript(`
        const width = (selector) => { const el = document.querySelector(selector); return el ? Math.round(el.getBoundingClientRect().width) : 0; };
        return {
          panels: document.querySelectorAll(".vantel-panel").length,
          composer: width('[data-panel-type="ai"] .vantel-composer-input'),
          terminal: width('[data-panel-type="terminal"]'),
          code: width('[data-panel-type="code"]'),
        };`)) as { panels: number; composer: number; terminal: number; code: number };
    const seen = await waitFor(widths, (w) => w.panels === 3 && w.terminal > 0 && w.code > 0, "three panels");
    expect(seen.composer).toBeGreaterThanOrEqual(280);
    expect(seen.terminal).toBeGreaterThanOrEqual(400);
    expect(seen.code).toBeGreaterThanOrEqual(420);
    await windowShot(program, "three-panels-1200");
  });

  it("opens the conversation again at its end after a reload", async () => {
    await program.driver.navigate().refresh();
    await waitForList();
    const opened = await waitFor(view, (v) => !!v && v.turns === 3, "the reloaded conversation");
    expect(opened?.turns).toBe(3);
    await waitFor(view, (v) => !!v && v.below < 2, "the reloaded conversation at its end", 10_000);
  });
});
