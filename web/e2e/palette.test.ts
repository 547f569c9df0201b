// The palette, the key map and the HUD in the real program: Control+K from
// the composer, a content hit that opens its conversation, Copy as Markdown
// through the window's own clipboard, and the HUD showing a fake engine's run.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writeEngine } from "./support/fakeEngine";
import { startProgram, type Program } from "./support/program";
import { okCall, windowShot } from "./support/window";

let program: Program;
let scratch: string;
let engine: string;

const SEARCH = "[aria-label='Search commands']";

async function waitFor(script: string, what: string, timeout = 20_000, ...args: unknown[]): Promise<unknown> {
  let last: unknown = null;
  try {
    await program.driver.wait(async () => {
      last = await program.driver.executeScript(script, ...args);
      return !!last;
    }, timeout);
  } catch {
    throw new Error(`timed out waiting for ${what}`);
  }
  return last;
}

const waitForList = () =>
  waitFor(`return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`, "the conversation list", 30_000);

const ok = <T,>(name: string, args: unknown = {}) => okCall<T>(program, name, args);

const chord = (modifier: string, key: string) => program.driver.actions().keyDown(modifier).sendKeys(key).keyUp(modifier).perform();

const shot = (name: string) => windowShot(program, name);

const composer = () => program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
const activeId = () => program.driver.executeScript(`return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null`) as Promise<string | null>;

beforeAll(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), "vantel-palette-e2e-"));
  engine = path.join(scratch, "bin", "ostrel");
  program = await startProgram({ env: { OSTREL_BIN: engine } });
  await waitForList();
});

afterAll(async () => {
  await program?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("the palette and the key map in the real window", () => {
  it("Control+K opens the palette from the composer, focused on its search, and Escape closes it", async () => {
    await (await composer()).click();
    await chord(Key.CONTROL, "k");
    await waitFor(`return document.activeElement === document.querySelector(arguments[0])`, "the focused search field", 5000, SEARCH);
    const first = await program.driver.executeScript(`return document.querySelector(".vantel-palette-row .vantel-palette-label")?.textContent`);
    expect(first).toBe("New conversation");
    await shot("palette");
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(`return !document.querySelector(arguments[0])`, "the palette to close", 5000, SEARCH);
    // The composer kept no "k": the key map took the press.
    expect(await (await composer()).getAttribute("value")).toBe("");
  });

  it("a content hit opens its conversation", async () => {
    const target = await ok<{ id: string }>("db_create_conversation", { title: "Harbour inventory" });
    await ok("db_append_turn", { conversationId: target.id, role: "user", content: "Count the zephyrine crates at the north dock", reasoning: null, metaJson: null });
    await ok("db_append_turn", { conversationId: target.id, role: "assistant", content: "There are twelve zephyrine crates.", reasoning: null, metaJson: null });
    await ok("db_create_conversation", { title: "Something else" });
    await program.driver.navigate().refresh();
    await waitForList();
    const before = await activeId();
    expect(before).not.toBe(target.id);

    await chord(Key.CONTROL, "k");
    await waitFor(`return !!document.querySelector(arguments[0])`, "the palette", 5000, SEARCH);
    await (await program.driver.findElement({ css: SEARCH })).sendKeys("zephyrine");
    const hits = (await waitFor(
      `const rows = [...document.querySelectorAll(".vantel-palette-row[data-id^='hit:']")];
       return rows.length ? rows.map((r) => [r.querySelector(".vantel-palette-category").textContent, r.querySelector(".vantel-palette-label").textContent, r.querySelector(".vantel-palette-hint").textContent]) : null;`,
      "the content hits",
    )) as string[][];
    expect(hits.map(([who, label]) => [who, label])).toEqual(
      expect.arrayContaining([
        ["You said", expect.stringContaining("zephyrine crates")],
        ["DraxeLM said", expect.stringContaining("zephyrine crates")],
      ]),
    );
    expect(hits.every(([, label, hint]) => !label.includes("⟦") && hint === "Harbour inventory · now")).toBe(true);
    await shot("palette-hits");
    // The hits follow every command: Enter on the last row runs a hit.
    await program.driver.executeScript(
      `document.querySelector(".vantel-palette-row[data-id^='hit:']").dispatchEvent(new MouseEvent("mousemove", { bubbles: true }))`,
    );
    await program.driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor(`return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") === arguments[0]`, "the hit's conversation to be active", 10_000, target.id);
    await waitFor(
      `return [...document.querySelectorAll('[data-panel-type="ai"] article[data-role]')].some((t) => t.textContent.includes("twelve zephyrine crates"))`,
      "the hit's turns on screen",
    );
  });

  it("Control+E copies the active conversation as Markdown onto the window's own clipboard", async () => {
    await (await composer()).click();
    await chord(Key.CONTROL, "e");
    await waitFor(
      `return [...document.querySelectorAll(".vantel-toast-message")].some((t) => t.textContent === 'Copied "Harbour inventory" as markdown')`,
      "the copied toast",
    );
    // Paste it back into the composer: what the clipboard holds, as the operator would get it.
    await (await composer()).click();
    await chord(Key.CONTROL, "v");
    const pasted = (await waitFor(`const v = document.querySelector('[data-panel-type="ai"] .vantel-composer-input').value; return v || null;`, "the pasted text")) as string;
    expect(pasted.startsWith("# Harbour inventory\n")).toBe(true);
    expect(pasted).toContain("Count the zephyrine crates at the north dock");
    expect(pasted).toContain("### **DraxeLM** · ");
    await (await composer()).clear();
  });
});

describe("the HUD in the real window", () => {
  it("shows the status and the figures of a fake engine's run", async () => {
    const gate = path.join(scratch, "gate-hud");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Counting " },
      { waitFor: gate },
      { type: "token", delta: "done." },
      { type: "done", tokens: 9, elapsed_ms: 300, ttft_ms: 40 },
    ]);
    const hud = `const t = (s) => document.querySelector(s)?.textContent ?? null;
      return { status: t(".vantel-hud-status"), speed: t(".vantel-hud-speed"), ttft: t(".vantel-hud-ttft"), cost: t(".vantel-hud-cost"),
               aurora: document.querySelector(".vantel-aurora")?.getAttribute("data-state"), badge: t(".vantel-variant-name") };`;
    expect(await program.driver.executeScript(hud)).toMatchObject({ status: "idle", speed: "-- tok/s", ttft: "TTFT --", cost: "$0.0000", aurora: "idle" });
    await (await composer()).sendKeys("How many crates?", Key.ENTER);
    await waitFor(`${hud.replace("return {", "const s = {")} return s.status === "running" && s.aurora === "reasoning" ? s : null;`, "the running HUD");
    await shot("hud-running");
    await writeFile(gate, "");
    const done = (await waitFor(
      `${hud.replace("return {", "const s = {")} return s.speed === "30.0 tok/s" && s.ttft === "TTFT 40ms" ? s : null;`,
      "the run's figures",
    )) as Record<string, string>;
    expect(done).toMatchObject({ status: "ended", cost: "$0.0000", aurora: "idle" });
    await shot("hud-figures");
  });
});
