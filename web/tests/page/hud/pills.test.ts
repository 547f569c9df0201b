// Where the error pills stand, on the whole page with the fake bridge: over
// the page 48 px below the window's top, centred and at most 720 px wide,
// 6 px apart; the panels and the composer under them never move, and only the
// pills take the pointer.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { answers } from "../chat/fixtures";
import { launch, openPage, shot } from "../harness";
import { emitEvents, THREE } from "./fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const patient = <T,>(probe: () => T | Promise<T>) => expect.poll(probe, { timeout: 10_000 });

/** The tops of the workspace's row, the first panel and the composer, to the pixel. */
const tops = (page: Page) =>
  page.evaluate(() =>
    [".vantel-body", ".vantel-panel", ".vantel-composer-input"].map((selector) =>
      Math.round(document.querySelector(selector)?.getBoundingClientRect().top ?? -1),
    ),
  );

/** The stack's box and its pills' places inside it (layout offsets, which the pills' entry motion does not move). */
const stack = (page: Page) =>
  page.$eval(".vantel-pills", (el) => {
    const box = el.getBoundingClientRect();
    const pills = [...el.querySelectorAll<HTMLElement>(".vantel-pill")].map((pill) => ({ top: pill.offsetTop, bottom: pill.offsetTop + pill.offsetHeight }));
    return { top: box.top, centre: box.left + box.width / 2, width: box.width, window: window.innerWidth, pills };
  });

/** Whether the pointer at a point of the stack would reach the pill there, the page under it, or the stack itself. */
const hitAt = (page: Page, x: number, y: number) =>
  page.evaluate(
    ([x, y]) => {
      const found = document.elementFromPoint(x, y);
      if (found?.closest(".vantel-pill")) return "pill";
      return found?.closest(".vantel-pills") ? "stack" : "page";
    },
    [x, y],
  );

const ERRORS = [
  { type: "error.surface", code: "provider", veil_message: "Provider failed: connection reset", recoverable: true },
  { type: "error.surface", code: "config", veil_message: "Model not configured", recoverable: false },
  { type: "error.surface", code: "runtime", veil_message: "Runtime failed: out of memory", recoverable: true },
];

describe("the error pill stack", () => {
  test.each([
    { width: 1200, height: 800 },
    { width: 900, height: 700 },
  ])("at $width x $height lies over the page: pills come without moving the panels or the composer", async (viewport) => {
    const session = await openPage(browser, { answers: answers(THREE), waitFor: ".vantel-clist[data-ready='true']", viewport });
    const { page } = session;
    try {
      // The composer's own entry has ended.
      await page.waitForFunction(() => document.querySelector<HTMLElement>(".vantel-composer")?.style.transform === "none");
      const before = await tops(page);
      for (const [i, error] of ERRORS.entries()) {
        await emitEvents(session, [error]);
        await page.locator(".vantel-pill").nth(i).waitFor();
        await patient(() => tops(page)).toEqual(before);
      }
      const placed = await stack(page);
      expect(placed.top).toBe(48);
      expect(Math.abs(placed.centre - placed.window / 2)).toBeLessThanOrEqual(0.5);
      expect(placed.width).toBeLessThanOrEqual(720);
      expect(placed.pills).toHaveLength(3);
      expect(placed.pills.slice(1).map((pill, i) => pill.top - placed.pills[i].bottom)).toEqual([6, 6]);
      // A pill takes the pointer; the gap between two pills and the stack's
      // side beside a narrow pill let it through to the page.
      const first = await page.locator(".vantel-pill").first().boundingBox();
      expect(first).not.toBeNull();
      const box = first!;
      expect(await hitAt(page, box.x + box.width / 2, box.y + box.height / 2)).toBe("pill");
      expect(await hitAt(page, placed.centre, 48 + placed.pills[0].bottom + 3)).toBe("page");
      expect(box.x).toBeGreaterThan(placed.centre - placed.width / 2 + 4);
      expect(await hitAt(page, placed.centre - placed.width / 2 + 2, box.y + box.height / 2)).toBe("page");
      await shot(page, `pills-over-page-${viewport.width}`);
      // Dismissing them moves nothing either.
      await page.$$eval(".vantel-pill button[title='Dismiss']", (buttons) => buttons.forEach((button) => (button as HTMLElement).click()));
      await patient(() => page.locator(".vantel-pill").count()).toBe(0);
      expect(await tops(page)).toEqual(before);
      expect(await session.collectProblems()).toEqual([]);
    } finally {
      await session.close();
    }
  });
});
