import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { KIT_DIST, launch, openPage, shot, type PageSession } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withKit(body: (s: PageSession) => Promise<void>, clock = false) {
  const session = await openPage(browser, { dist: KIT_DIST, waitFor: null });
  if (clock) {
    await session.page.clock.install();
    await session.page.reload();
    // Hold the page's clock still: from here its timers move only with runFor.
    const now = await session.page.evaluate(() => Date.now());
    await session.page.clock.pauseAt(now + 1000);
  }
  await session.page.waitForSelector("#icons");
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const toastTexts = (s: PageSession) => s.page.$$eval(".vantel-toast .vantel-toast-message", (els) => els.map((el) => el.textContent));

/** The toasts the store lists (the stack may still be animating the leaving ones out). */
const listed = async (s: PageSession) => {
  const text = await s.page.textContent("#toast-store");
  return text ? text.split("|") : [];
};

describe("toasts", () => {
  test("each kind stays its own time; duration 0 stays; the newest joins the bottom", () =>
    withKit(async (s) => {
      const { page } = s;
      for (const id of ["toast-success", "toast-error", "toast-info", "toast-sticky"]) await page.click(`#${id}`);
      expect(await toastTexts(s)).toEqual(["Saved", "Export failed: disk full", "Copied", "Read failed: gone"]);
      expect(await page.getAttribute(".vantel-toast-error", "role")).toBe("status");
      expect(await page.getAttribute(".vantel-toast-stack", "aria-live")).toBe("polite");
      // Timers and the leaving animation both run on the page's fake clock.
      await page.clock.runFor(2900);
      expect(await listed(s)).toHaveLength(4);
      await page.clock.runFor(200);
      expect(await listed(s)).toEqual(["Export failed: disk full", "Read failed: gone"]);
      await page.clock.runFor(1400);
      expect(await listed(s)).toEqual(["Read failed: gone"]);
      await page.clock.runFor(60_000);
      expect(await listed(s)).toEqual(["Read failed: gone"]);
      await page.locator(".vantel-toast", { hasText: "Read failed: gone" }).getByRole("button", { name: "Dismiss" }).click();
      expect(await listed(s)).toEqual([]);
    }, true));

  test("a dismissed toast leaves the stack", () =>
    withKit(async (s) => {
      for (const id of ["toast-success", "toast-error", "toast-sticky"]) await s.page.click(`#${id}`);
      await shot(s.page, "kit-toasts");
      await s.page.locator(".vantel-toast-error").last().getByRole("button", { name: "Dismiss" }).click();
      await s.page.locator(".vantel-toast", { hasText: "Read failed: gone" }).waitFor({ state: "detached" });
      await s.page.waitForSelector(".vantel-toast", { state: "detached" });
    }));

  test("dismissing before the timer leaves the others to their own timers", () =>
    withKit(async (s) => {
      const { page } = s;
      await page.click("#toast-success");
      await page.click("#toast-info");
      await page.locator(".vantel-toast").first().getByRole("button", { name: "Dismiss" }).click();
      expect(await listed(s)).toEqual(["Copied"]);
      await page.clock.runFor(3000);
      expect(await listed(s)).toEqual([]);
    }, true));
});

describe("dialog", () => {
  test("Escape closes every open dialog; a click inside does not close, the backdrop does", () =>
    withKit(async ({ page }) => {
      await page.click("#open-one");
      const dialog = page.getByRole("dialog", { name: "Command palette" });
      expect(await dialog.getAttribute("aria-modal")).toBe("true");
      await page.click("#first-body");
      expect(await dialog.count()).toBe(1);
      await shot(page, "kit-dialog");
      await page.mouse.click(10, 700);
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await page.textContent("#closes")).toBe("1");
      await page.click("#open-two");
      expect(await page.getByRole("dialog").count()).toBe(2);
      await page.keyboard.press("Escape");
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await page.textContent("#closes")).toBe("3");
    }));

  test("an open dialog keeps Tab and Shift+Tab inside, takes back a focus that lands behind, and lets no key reach the window behind", () =>
    withKit(async ({ page }) => {
      await page.focus("#behind");
      // Opened without moving the focus, as a shortcut opens it.
      await page.$eval("#open-one", (el) => (el as HTMLButtonElement).click());
      await page.waitForSelector("[role=dialog]");
      expect(await focusedIn(page)).toBe("Command palette");
      const heard = await page.textContent("#heard-behind");
      const walked: string[] = [];
      for (let i = 0; i < 25; i += 1) {
        await page.keyboard.press("Tab");
        walked.push(await focusedId(page));
      }
      // The hidden field is not in the walk; after the last field the first comes again.
      expect(walked.slice(0, 4)).toEqual(["one-a", "one-b", "one-c", "one-a"]);
      expect(new Set(walked)).toEqual(new Set(["one-a", "one-b", "one-c"]));
      await page.focus("#one-a");
      await page.keyboard.press("Shift+Tab");
      expect(await focusedId(page)).toBe("one-c");
      await page.keyboard.press("Shift+Tab");
      expect(await focusedId(page)).toBe("one-b");
      for (const key of ["x", "Enter", "ArrowDown", "ArrowUp", "Control+k"]) await page.keyboard.press(key);
      expect(await page.textContent("#heard-behind")).toBe(heard);
      expect(await page.inputValue("#behind")).toBe("");
      // A focus asked for behind the dialog comes back to where it was inside.
      await page.$eval("#behind", (el) => (el as HTMLTextAreaElement).focus());
      expect(await focusedId(page)).toBe("one-b");
      await page.keyboard.press("Escape");
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await focusedId(page)).toBe("behind");
      await page.keyboard.press("y");
      expect(await page.inputValue("#behind")).toBe("y");
      expect(Number(await page.textContent("#heard-behind"))).toBeGreaterThan(Number(heard));
    }));

  test("a dialog opened over another holds the keyboard, and each gives the focus back where it was", () =>
    withKit(async ({ page }) => {
      await page.focus("#behind");
      await page.$eval("#open-one", (el) => (el as HTMLButtonElement).click());
      await page.waitForSelector("[role=dialog]");
      await page.focus("#one-c");
      await page.keyboard.press("Enter");
      await page.waitForSelector("[role=dialog][aria-label='Keyboard shortcuts']");
      expect(await focusedIn(page)).toBe("Keyboard shortcuts");
      for (let i = 0; i < 3; i += 1) {
        await page.keyboard.press("Tab");
        expect(await focusedId(page)).toBe("two-a");
      }
      // The top dialog's backdrop closes it alone; the focus goes back to the button that opened it.
      await page.mouse.click(10, 700);
      await page.waitForSelector("[role=dialog][aria-label='Keyboard shortcuts']", { state: "detached" });
      expect(await focusedId(page)).toBe("one-c");
      await page.keyboard.press("Escape");
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await focusedId(page)).toBe("behind");

      // Both open and both closed by one Escape: the focus goes back to where it was before the first.
      await page.$eval("#open-two", (el) => (el as HTMLButtonElement).click());
      expect(await page.getByRole("dialog").count()).toBe(2);
      await page.keyboard.press("Escape");
      await page.waitForSelector("[role=dialog]", { state: "detached" });
      expect(await focusedId(page)).toBe("behind");
    }));
});

/** The id of the element that has the focus. */
const focusedId = (page: Page) => page.evaluate(() => document.activeElement?.id ?? "");
/** The label of the dialog the focus is in; the empty text when it is in none. */
const focusedIn = (page: Page) => page.evaluate(() => document.activeElement?.closest("[role=dialog]")?.getAttribute("aria-label") ?? "");

describe("kit pieces", () => {
  test("the 31 icons share one drawing style; input and caption render as styled", () =>
    withKit(async ({ page }) => {
      const icons = await page.$$eval("#icons svg", (els) =>
        els.map((el) => [el.getAttribute("viewBox"), el.getAttribute("stroke-width"), el.getAttribute("aria-hidden"), el.childElementCount > 0]),
      );
      expect(icons).toHaveLength(31);
      for (const icon of icons) expect(icon).toEqual(["0 0 24 24", "1.6", "true", true]);
      const eyebrow = await page.$eval(".vantel-eyebrow", (el) => {
        const style = getComputedStyle(el);
        return [style.textTransform, style.fontFamily.split(",")[0], getComputedStyle(el.firstElementChild!).display];
      });
      expect(eyebrow).toEqual(["uppercase", '"JetBrains Mono"', "none"]);
      await page.focus("#filter");
      // The border eases to its focus colour, so read it once the transition is over.
      await expect
        .poll(() => page.$eval(".vantel-input-wrap", (el) => getComputedStyle(el).borderColor))
        .toBe("rgba(181, 138, 51, 0.4)");
      expect(await page.getByRole("img", { name: "Draxe Vantel" }).count()).toBe(2);
      await shot(page, "kit-gallery");
    }));
});
