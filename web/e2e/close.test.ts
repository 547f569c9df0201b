// Closing the real window with an unsaved edit in the Code panel: the
// program asks the page first, the page asks the operator, Cancel keeps the
// window and the edit, and Discard closes it. Before that, the panel marks a
// file the operator may not write as read-only.
import { execFileSync } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { until as driverUntil } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_URL, startProgram, type Program } from "./support/program";
import { waitFor, windowShot } from "./support/window";
import { answerDialog, dialogWindows, until } from "./support/windows";

let program: Program;

const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });

const windowListed = () => /"Draxe Vantel": \("draxe-vantel"/.test(execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" }));

const script = <T>(text: string, ...args: unknown[]) => program.driver.executeScript(text, ...args) as Promise<T>;

beforeAll(async () => {
  program = await startProgram();
  await mkdir(path.join(program.home, "Projects/app"), { recursive: true });
  await writeFile(path.join(program.home, "Projects/app/notes.txt"), "first line\n");
  await writeFile(path.join(program.home, "Projects/app/locked.txt"), "locked line\n", { mode: 0o444 });
  // The page writes its stores while it starts; the Code panel goes in once it has settled.
  await program.driver.wait(async () => script<boolean>("return localStorage.getItem('vantel.conversations') !== null"), 20_000);
  await new Promise((r) => setTimeout(r, 300));
  await script(
    "for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
    {
      "vantel.tabs": envelope({ active: "code", showInternal: false }),
      "vantel.panels": envelope({ panels: [{ id: "code-e2e", type: "code", focused: true }] }),
      "vantel.preferences": envelope({ variantOverride: null, codeRoot: "Projects/app", systemPrompt: "" }),
    },
  );
  await program.driver.get(APP_URL);
});

afterAll(async () => {
  await program?.stop();
});

describe("the Code panel on the real file system", () => {
  it("says Read-only from the start for a file the operator may not write", async () => {
    const entry = await program.driver.wait(driverUntil.elementLocated({ css: '.vantel-code-entry[title="locked.txt"]' }), 20_000);
    await entry.click();
    const states = () => script<string[]>("return [...document.querySelectorAll('.vantel-code-state')].map((e) => e.textContent)");
    await waitFor(states, (found) => found.includes("Read-only"), "Read-only");
    const notes = await program.driver.findElement({ css: '.vantel-code-entry[title="notes.txt"]' });
    await notes.click();
    await waitFor(states, (found) => !found.includes("Read-only"), "a writable file without it");
  });
});

describe("closing the window", () => {
  it("asks before an unsaved edit is lost; Cancel keeps the window and the edit", async () => {
    const entry = await program.driver.wait(
      driverUntil.elementLocated({ css: '.vantel-code-entry[title="notes.txt"]' }),
      20_000,
    );
    await entry.click();
    const content = await program.driver.wait(driverUntil.elementLocated({ css: ".vantel-code-editor .cm-content" }), 20_000);
    await waitFor(() => content.getText(), (text) => text.startsWith("first line"), "the file in the editor");
    await content.click();
    await content.sendKeys("edited ");
    await waitFor(
      () => script<string[]>("return [...document.querySelectorAll('.vantel-code-state')].map((e) => e.textContent)"),
      (states) => states.includes("Unsaved"),
      "Unsaved",
    );

    // The question is the program's own dialog, outside the reach of the
    // driver; the page's confirm() is watched to read what it asked.
    await script("const ask = window.confirm; window.confirm = (text) => { window.__asked = text; return ask.call(window, text); };");
    // Answers the question with a key and hands back the close button's click,
    // which the page answers only once its confirm() has returned.
    const close = async (key: "Return" | "Escape", thinkMs = 0) => {
      await script("window.__asked = null");
      const click = (await program.driver.findElement({ css: ".vantel-titlebar-btn-close" })).click();
      const dialog = await until(() => dialogWindows()[0], "the close question");
      expect(dialog.title).toBe("Draxe Vantel");
      expect(dialog.transientFor).not.toBeNull();
      // An operator who takes a while over the page's question is not taken
      // for a page that does not answer: no second question comes.
      if (thinkMs) {
        await new Promise((r) => setTimeout(r, thinkMs));
        expect(dialogWindows().map((d) => d.id)).toEqual([dialog.id]);
      }
      answerDialog(dialog.id, key);
      return { click };
    };

    await (await close("Escape", 4000)).click;
    await until(() => (dialogWindows().length === 0 ? true : undefined), "the question answered");
    await new Promise((r) => setTimeout(r, 500));
    expect(windowListed()).toBe(true);
    expect(await script<string>("return window.__asked")).toBe("Discard unsaved changes to notes.txt?");
    expect(await program.driver.getTitle()).toBe("Draxe Vantel");
    expect(await content.getText()).toContain("edited");
    expect(await readFile(path.join(program.home, "Projects/app/notes.txt"), "utf8")).toBe("first line\n");
    await windowShot(program, "close-kept");

    const { click } = await close("Return");
    // The window, and the driver's session with it, may be gone before the click is answered.
    await click.catch(() => {});
    await waitFor(async () => windowListed(), (listed) => !listed, "the window gone", 10_000);
  });
});
