// Typed text in the Code panel's editor goes in where the editor's cursor is,
// put there by the editor itself: the web view's own insertion is not trusted
// with it, since on a line the editor draws only in part the web view places
// its caret elsewhere. A composition stays with the web view and the editor.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { envelope, launch, openPage } from "./harness";
import { answers, conversation } from "./chat/fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const LENGTH = 20_000;
/** A line whose every stretch reads differently, so an edit's place shows. */
const longLine = () => {
  let line = "";
  for (let i = 0; line.length < LENGTH; i += 1) line += `${i}:`;
  return line.slice(0, LENGTH);
};

/** Hands the editor a typed text as the web view announces it, and answers whether the editor took it over. */
const announce = (page: Page, data: string, isComposing: boolean) =>
  page.$eval(
    ".vantel-code-editor .cm-content",
    (content, [data, isComposing]) => {
      const event = new InputEvent("beforeinput", { inputType: "insertText", data, isComposing, bubbles: true, cancelable: true });
      content.dispatchEvent(event);
      return event.defaultPrevented;
    },
    [data, isComposing] as const,
  );

test("a typed text lands at the end of a 20,000-character line after End, and a composition is left alone", async () => {
  const session = await openPage(browser, {
    answers: answers([conversation("conv_a")]),
    storage: {
      "vantel.tabs": envelope({ active: "code", showInternal: false }),
      "vantel.panels": envelope({ panels: [{ id: "code-1", type: "code", focused: true }] }),
      "vantel.preferences": envelope({ variantOverride: null, codeRoot: "Projects/app", systemPrompt: "" }),
    },
    files: { "Projects/app/long.txt": `${longLine()}\nsecond\n` },
    viewport: { width: 1200, height: 800 },
    waitFor: ".vantel-code-wrap",
  });
  const { page } = session;
  try {
    for (const toggle of await page.locator('.vantel-code-wrap[data-explorer="folded"] .vantel-code-explorer-toggle').all()) await toggle.click();
    await page.locator(".vantel-code-entry", { hasText: "long.txt" }).first().click();
    await page.locator(".vantel-code-editor .cm-line").first().click();
    await page.keyboard.press("Control+Home");
    await page.keyboard.press("End");
    expect(await announce(page, "TYPED", false)).toBe(true);
    expect(await announce(page, "x", true)).toBe(false);
    await page.keyboard.press("Control+s");
    await expect.poll(() => session.file("Projects/app/long.txt"), { timeout: 10_000 }).toBe(`${longLine()}TYPED\nsecond\n`);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
});
