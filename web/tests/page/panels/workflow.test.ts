// The Workflow canvas on the built page: counters, adding, selecting,
// deleting, the zoom limits and the blueprint choice.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, shot } from "../harness";
import { withPage, workspace } from "./support";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const storage = workspace("workflow", [{ id: "workflow-1-1", type: "workflow" }]);

const counters = (page: Page) =>
  page.$$eval('[role="group"][aria-label="Workflow state"] .vantel-workflow-counter', (els) =>
    Object.fromEntries(els.map((el) => [el.querySelector(".vantel-workflow-counter-label")!.textContent, Number(el.querySelector(".vantel-workflow-counter-value")!.textContent)])),
  );
const inspector = (page: Page) => page.textContent('[aria-label="Inspector"]');
const node = (page: Page, title: string) => page.locator(".react-flow__node", { hasText: title });
const titles = (page: Page) => page.$$eval(".vantel-workflow-node-title", (els) => els.map((el) => el.textContent));
const scale = (page: Page) =>
  page.$eval(".react-flow__viewport", (el) => Number(/scale\(([\d.]+)\)/.exec((el as HTMLElement).style.transform)?.[1]));

const viewport = (page: Page) => page.$eval(".react-flow__viewport", (el) => (el as HTMLElement).style.transform);

/** Where the blocks sit in the canvas's box, in screen pixels: the margins on each side and the share of each side they take. */
const fit = (page: Page) =>
  page.evaluate(() => {
    const pane = document.querySelector(".react-flow")!.getBoundingClientRect();
    const rects = [...document.querySelectorAll(".react-flow__node")].map((el) => el.getBoundingClientRect());
    const left = Math.min(...rects.map((r) => r.left));
    const right = Math.max(...rects.map((r) => r.right));
    const top = Math.min(...rects.map((r) => r.top));
    const bottom = Math.max(...rects.map((r) => r.bottom));
    return {
      margins: [left - pane.left, pane.right - right, top - pane.top, pane.bottom - bottom],
      share: Math.max((right - left) / pane.width, (bottom - top) / pane.height),
    };
  });

async function open(page: Page) {
  await page.waitForSelector(".react-flow__node");
  await page.waitForFunction(() => document.querySelectorAll(".react-flow__edge").length === 5);
}

describe("the Workflow canvas", () => {
  test("starts with the starting graph, its links and counters, nothing selected and the first blueprint chosen", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      expect(await counters(page)).toEqual({ Nodes: 5, Live: 1, Gates: 1 });
      expect(await inspector(page)).toBe("InspectorSelect a node to inspect its run state.");
      expect(await titles(page)).toEqual(["Source Brief", "Plan + Route", "Execute Blocks", "Review Checkpoint", "Deliverable"]);
      expect(await page.locator(".react-flow__edge.vantel-workflow-edge").count()).toBe(5);
      expect(await page.locator(".react-flow__edge.vantel-workflow-edge-muted").count()).toBe(2);
      expect(await page.locator(".react-flow__edge.animated").count()).toBe(2);
      expect(await page.locator(".react-flow__minimap").count()).toBe(1);
      expect(await page.locator(".react-flow__controls-interactive").count()).toBe(0);
      expect(await page.locator(".react-flow__controls-zoomin").count()).toBe(1);
      expect(await page.$eval(".react-flow__background", (el) => (el as HTMLElement).style.getPropertyValue("--xy-background-pattern-color-props"))).toBe(
        "rgba(181, 138, 51, 0.18)",
      );
      expect(await page.getByRole("button", { name: /^Agent pipeline/ }).getAttribute("aria-pressed")).toBe("true");
      expect(await node(page, "Plan + Route").locator(".vantel-workflow-status").textContent()).toBe("Running");
      await shot(page, "workflow-start");
    }));

  test("fits the starting graph into view with room of 0.18 times its size around it, centred", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      await expect.poll(async () => (await fit(page)).share).toBeCloseTo(1 / 1.18, 2);
      const { margins } = await fit(page);
      const [left, right, top, bottom] = margins;
      expect(Math.min(...margins)).toBeGreaterThan(10);
      expect(Math.abs(left - right)).toBeLessThan(2);
      expect(Math.abs(top - bottom)).toBeLessThan(2);
    }));

  test("adds blocks by template and place, selects, multi-selects and deletes with their links", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      const add = page.getByRole("button", { name: "Add block" });
      const before = await viewport(page);
      await add.click();
      expect(await counters(page)).toEqual({ Nodes: 6, Live: 1, Gates: 2 });
      await add.click();
      await add.click();
      expect(await counters(page)).toEqual({ Nodes: 8, Live: 1, Gates: 2 });
      expect((await titles(page)).slice(5)).toEqual(["Operator Review", "Data Compile", "Draft Section"]);
      const places = await page.$$eval(".react-flow__node", (els) => els.slice(5).map((el) => (el as HTMLElement).style.transform));
      expect(places).toEqual(["translate(410px, 560px)", "translate(600px, 560px)", "translate(790px, 560px)"]);
      // Blocks added after the mount leave the view where it was.
      await page.waitForTimeout(300);
      expect(await viewport(page)).toBe(before);
      const ids = await page.$$eval(".react-flow__node", (els) => els.map((el) => el.getAttribute("data-id")));
      expect(new Set(ids).size).toBe(8);
      expect(ids.slice(5).every((id) => /^node-\d+(-\d+)?$/.test(id ?? ""))).toBe(true);
      await shot(page, "workflow-added");

      await node(page, "Plan + Route").click();
      expect(await inspector(page)).toBe("InspectorPlan + RouteDecompose work, choose lane, prepare tool calls.StatusRunningKindAgent");
      expect(await node(page, "Plan + Route").locator(".vantel-workflow-node-selected").count()).toBe(1);
      // Two selected: the inspector shows the one first in the list.
      await node(page, "Deliverable").click();
      await node(page, "Source Brief").click({ modifiers: ["Control"] });
      expect(await page.locator(".react-flow__node.selected").count()).toBe(2);
      expect(await inspector(page)).toContain("Source Brief");
      await shot(page, "workflow-two-selected");

      await node(page, "Execute Blocks").click();
      await page.keyboard.press("Backspace");
      await expect.poll(() => counters(page)).toEqual({ Nodes: 7, Live: 1, Gates: 2 });
      expect(await page.$$eval(".react-flow__edge", (els) => els.map((el) => el.getAttribute("data-id")))).toEqual(["source-plan", "decision-plan"]);
      expect(await inspector(page)).toBe("InspectorSelect a node to inspect its run state.");
      // Seven nodes now: the next block is the template and place of seven.
      await add.click();
      expect((await titles(page)).at(-1)).toBe("Draft Section");
      expect(await page.$$eval(".react-flow__node", (els) => (els.at(-1) as HTMLElement).style.transform)).toBe("translate(790px, 560px)");
    }));

  test("zooms no further than 0.35 and 1.35", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      // The controls stop themselves at the limits: the button turns disabled.
      const press = async (which: string) => {
        const button = page.locator(`.react-flow__controls-${which}`);
        for (let i = 0; i < 30 && !(await button.isDisabled()); i++) await button.click();
        expect(await button.isDisabled()).toBe(true);
      };
      await press("zoomin");
      await expect.poll(() => scale(page)).toBeCloseTo(1.35, 5);
      await press("zoomout");
      await expect.poll(() => scale(page)).toBeCloseTo(0.35, 5);
      const box = (await page.locator(".react-flow__pane").boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel(0, 2000);
      await page.waitForTimeout(300);
      expect(await scale(page)).toBeCloseTo(0.35, 5);
    }));

  test("marks the chosen blueprint and leaves the graph as it is", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      await page.getByRole("button", { name: /^Report run/ }).click();
      const pressed = await page.$$eval(".vantel-workflow-blueprint", (els) => els.map((el) => el.getAttribute("aria-pressed")));
      expect(pressed).toEqual(["false", "true", "false"]);
      expect(await counters(page)).toEqual({ Nodes: 5, Live: 1, Gates: 1 });
      expect(await page.locator(".react-flow__edge").count()).toBe(5);
    }));
});
