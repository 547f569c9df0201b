// The keyboard and the page's dialogs on the whole page with the fake bridge:
// the palette, the help and the file picker keep Tab inside and let no key
// reach the terminal behind them, the terminal reaches the shortcuts through
// their Shift form, each dialog gives the focus back where it was, and a
// panel opened from the palette takes the focus.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { envelope, launch, openPage, waitUntil as until, type PageSession } from "./harness";
import { answers, conversation } from "./chat/fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const PALETTE = "[role='dialog'][aria-label='Command palette']";
const HELP = "[role='dialog'][aria-label='Keyboard shortcuts']";
const PICKER = "[role='dialog'][aria-label='Attach file as context']";

async function withPage(storage: Record<string, string>, waitFor: string, body: (s: PageSession) => Promise<void>, files?: Record<string, string>) {
  const session = await openPage(browser, { answers: answers([conversation("conv_a")]), storage, waitFor, files });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const withTerminal = (body: (s: PageSession) => Promise<void>) =>
  withPage(
    {
      "vantel.tabs": envelope({ active: "terminal", showInternal: false }),
      "vantel.panels": envelope({ panels: [{ id: "terminal-1", type: "terminal", focused: true }] }),
    },
    ".vantel-terminal .xterm",
    body,
  );

/** Where the focus is: the dialog's label, "terminal", or the focused element's tag. */
const focusPlace = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    const dialog = el?.closest("[role=dialog]");
    if (dialog) return dialog.getAttribute("aria-label") ?? "dialog";
    if (el?.closest(".xterm")) return "terminal";
    return el?.tagName.toLowerCase() ?? "none";
  });

const written = async (s: PageSession) => (await s.callsTo("pty_write")).map((c) => (c.args as { data: string }).data);

/** Presses Tab `count` times and gives where the focus was after each. */
async function tabWalk(page: Page, count: number): Promise<string[]> {
  const places: string[] = [];
  for (let i = 0; i < count; i += 1) {
    await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
    places.push(await focusPlace(page));
  }
  return places;
}

describe("dialogs over the terminal", () => {
  test("Control keys are the shell's; their Shift form opens the palette and the help, which keep every key from the shell and give the focus back", () =>
    withTerminal(async (s) => {
      const { page } = s;
      await until(async () => (await page.locator(".vantel-terminal-status").textContent()) === "connected", "connected");
      await page.locator(".vantel-terminal .xterm").click();
      expect(await focusPlace(page)).toBe("terminal");

      // Readline's kill-line and the help's key reach the shell as the bytes a terminal sends.
      await page.keyboard.press("Control+k");
      await page.keyboard.press("Control+/");
      await until(async () => (await written(s)).length >= 2, "two writes");
      expect(await written(s)).toEqual(["\x0b", "\x1f"]);
      expect(await page.locator("[role=dialog]").count()).toBe(0);

      await page.keyboard.press("Control+Shift+K");
      await page.waitForSelector(PALETTE);
      await until(async () => (await focusPlace(page)) === "Command palette", "the palette's focus");
      expect(await tabWalk(page, 12)).toEqual(Array(12).fill("Command palette"));
      for (const key of ["ArrowDown", "ArrowUp", "Control+a", "Control+e"]) await page.keyboard.press(key);

      // The help opens over the palette with the help key printed as "?".
      await page.keyboard.press("Control+Shift+Slash");
      await page.waitForSelector(HELP);
      expect(await focusPlace(page)).toBe("Keyboard shortcuts");
      expect(await tabWalk(page, 25)).toEqual(Array(25).fill("Keyboard shortcuts"));
      for (const key of ["Enter", "ArrowDown", "ArrowUp", "Control+d", "x"]) await page.keyboard.press(key);

      await page.keyboard.press("Escape");
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await focusPlace(page)).toBe("terminal");
      expect(await written(s)).toEqual(["\x0b", "\x1f"]);
      await page.keyboard.press("z");
      await until(async () => (await written(s)).length === 3, "the next key in the shell");
      expect((await written(s))[2]).toBe("z");

      // A digit's Shift form selects its tab from the terminal, whatever Shift makes the key print.
      await page.locator(".vantel-terminal .xterm").click();
      await page.keyboard.press("Control+Shift+Digit1");
      await until(async () => (await page.getAttribute(".vantel-rail-btn[aria-current='page']", "data-tab")) === "conversation", "the conversation tab");
      expect(await written(s)).toHaveLength(3);
    }));

  test("the help says how the shortcuts read in the terminal", () =>
    withTerminal(async ({ page }) => {
      await page.keyboard.press("Control+Shift+Slash");
      await page.waitForSelector(HELP);
      expect(await page.textContent(`${HELP} .vantel-help-note`)).toBe(
        "In the terminal, Ctrl keys go to the shell: add Shift for these shortcuts, as in CtrlShiftK. CtrlShiftC and CtrlShiftV copy and paste there.",
      );
    }));
});

describe("where the focus goes", () => {
  test("the file picker keeps Tab inside and gives the focus back to the composer", () =>
    withPage({}, ".vantel-composer-input", async ({ page }) => {
      await page.locator(".vantel-composer-input").focus();
      await page.keyboard.press("@");
      await page.waitForSelector(PICKER);
      await until(async () => (await focusPlace(page)) === "Attach file as context", "the picker's focus");
      expect(await tabWalk(page, 12)).toEqual(Array(12).fill("Attach file as context"));
      await page.keyboard.press("Escape");
      await page.waitForSelector(PICKER, { state: "detached" });
      await until(async () => page.evaluate(() => document.activeElement?.classList.contains("vantel-composer-input") ?? false), "the composer's focus");
    }));

  test("Open Code panel from the palette puts the focus in the new panel's explorer", () =>
    withPage(
      { "vantel.preferences": envelope({ variantOverride: null, codeRoot: "Projects/app", systemPrompt: "" }) },
      ".vantel-composer-input",
      async ({ page }) => {
        await page.keyboard.press("Control+k");
        await page.waitForSelector(PALETTE);
        await page.locator(`${PALETTE} input`).fill("open code panel");
        await page.keyboard.press("Enter");
        await page.waitForSelector(PALETTE, { state: "detached" });
        await until(
          () => page.evaluate(() => document.activeElement?.closest("[data-panel-type='code'] .vantel-code-sidebar .vantel-code-entry") != null),
          "the explorer's focus",
        );
        expect(await page.evaluate(() => document.activeElement?.textContent)).toContain("..");
      },
      { "Projects/app/main.ts": "export {};\n", "Projects/app/README.md": "# App\n" },
    ));
});
