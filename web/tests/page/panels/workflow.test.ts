// The Workflow canvas on the built page: counters, adding, selecting,
// deleting, linking, the fit at mount, the zoom limits, the blueprint choice,
// the look the panel gives the canvas, and a fresh graph at every mount.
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

/** The computed value of one property of the first element that matches each selector. */
const styles = (page: Page, rows: readonly (readonly [string, string, string])[]) =>
  page.evaluate(
    (rows) =>
      rows.map(([selector, property]) => {
        const el = document.querySelector(selector);
        return [selector, property, el ? getComputedStyle(el).getPropertyValue(property) : "(none)"];
      }),
    rows,
  );

const GOLD = "rgb(181, 138, 51)";

// The look the panel sets on the canvas, as the page computes it: the
// canvas library's own sheet must not win over any of these.
const LOOK = [
  [".vantel-workflow-sidebar", "width", "280px"],
  [".vantel-workflow-sidebar", "padding-left", "16px"],
  [".vantel-workflow-sidebar", "row-gap", "16px"],
  [".vantel-workflow-node", "width", "230px"],
  [".vantel-workflow-node", "padding-top", "12px"],
  [".vantel-workflow-node", "border-top-left-radius", "2px"],
  [".vantel-workflow-node", "border-top-color", "rgba(181, 138, 51, 0.25)"],
  [".vantel-workflow-node", "background-color", "rgb(24, 24, 29)"],
  [".vantel-workflow-node-selected", "border-top-color", GOLD],
  [".vantel-workflow-node-selected", "box-shadow", `${GOLD} 0px -2px 0px 0px inset, rgba(0, 0, 0, 0.4) 0px 4px 16px 0px`],
  [".vantel-workflow-handle", "width", "9px"],
  [".vantel-workflow-handle", "height", "9px"],
  [".vantel-workflow-handle", "border-top-color", GOLD],
  [".vantel-workflow-node-eyebrow", "font-size", "9px"],
  [".vantel-workflow-node-eyebrow", "text-transform", "uppercase"],
  [".vantel-workflow-node-eyebrow", "color", GOLD],
  [".vantel-workflow-status", "font-size", "8px"],
  [".vantel-workflow-status", "text-transform", "uppercase"],
  [".vantel-workflow-status-blocked", "color", "rgb(217, 115, 86)"],
  [".vantel-workflow-status-done", "color", "rgb(154, 194, 138)"],
  [".vantel-workflow-node-title", "font-size", "15px"],
  [".vantel-workflow-node-title", "font-weight", "600"],
  [".vantel-workflow-node-description", "font-size", "12px"],
  [".vantel-workflow-node-foot", "font-size", "9px"],
  [".vantel-workflow-node-foot", "text-transform", "uppercase"],
  ['.react-flow__edge[data-id="tools-output"] .react-flow__edge-path', "stroke", GOLD],
  ['.react-flow__edge[data-id="tools-output"] .react-flow__edge-path', "stroke-width", "1.6px"],
  ['.react-flow__edge[data-id="tools-output"] .react-flow__edge-path', "stroke-dasharray", "none"],
  ['.react-flow__edge[data-id="tools-decision"] .react-flow__edge-path', "stroke", "rgb(122, 74, 35)"],
  ['.react-flow__edge[data-id="tools-decision"] .react-flow__edge-path', "stroke-dasharray", "6px, 4px"],
  ['.react-flow__edge[data-id="tools-decision"] .react-flow__edge-path', "opacity", "0.72"],
  [".react-flow__minimap-node", "fill", "rgba(181, 138, 51, 0.35)"],
  [".react-flow__minimap-node", "stroke-width", "2px"],
  [".react-flow__minimap-mask", "fill", "rgba(15, 15, 18, 0.72)"],
  [".react-flow__background-pattern.dots", "fill", "rgba(181, 138, 51, 0.18)"],
  [".react-flow__pane", "cursor", "grab"],
  [".vantel-workflow-blueprint-chosen", "border-top-color", GOLD],
  [".vantel-workflow-blueprint-label", "font-size", "12px"],
  [".vantel-workflow-blueprint-detail", "font-size", "11px"],
  [".vantel-workflow-counter-value", "font-size", "16px"],
  [".vantel-workflow-counter-label", "font-size", "8px"],
  [".vantel-workflow-add", "font-size", "10px"],
  [".vantel-workflow-add", "text-transform", "uppercase"],
] as const;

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

  test("the canvas library's style sheet comes with the Workflow chunk, not the entry's", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      const sheets = await page.evaluate(() =>
        [...document.styleSheets].map((sheet) => ({
          file: /\/assets\/([A-Za-z]+)-[\w-]+\.css$/.exec(sheet.href ?? "")?.[1] ?? sheet.href,
          canvas: [...sheet.cssRules].some((rule) => rule.cssText.includes(".react-flow__node")),
        })),
      );
      expect(sheets.filter((sheet) => sheet.canvas).map((sheet) => sheet.file)).toEqual(["WorkflowTab"]);
      expect(sheets.map((sheet) => sheet.file)).toContain("index");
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

  test("draws the cards, links, minimap and background in the panel's look", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      await node(page, "Plan + Route").click();
      await page.waitForSelector(".react-flow__minimap-node");
      expect(await styles(page, LOOK)).toEqual(LOOK);
    }));

  test.each([
    [980, "220px", "12px", "210px"],
    [981, "280px", "16px", "230px"],
  ])("in a window %i px wide the sidebar is %s wide with %s insets and the cards %s", (width, sidebar, inset, card) =>
    withPage(browser, { storage, viewport: { width, height: 800 } }, async ({ page }) => {
      await open(page);
      expect(await styles(page, [
        [".vantel-workflow-sidebar", "width", ""],
        [".vantel-workflow-sidebar", "padding-top", ""],
        [".vantel-workflow-node", "width", ""],
      ]).then((rows) => rows.map((row) => row[2]))).toEqual([sidebar, inset, card]);
    }));

  test("a dragged block follows the pointer in canvas units", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      const card = node(page, "Deliverable");
      const place = () => card.evaluate((el) => /translate\(([-\d.]+)px, ([-\d.]+)px\)/.exec((el as HTMLElement).style.transform)!.slice(1).map(Number));
      const [x0, y0] = await place();
      const zoom = await scale(page);
      const box = (await card.locator(".vantel-workflow-node-title").boundingBox())!;
      await page.mouse.move(box.x + 10, box.y + 5);
      await page.mouse.down();
      // The drag starts at the first move past the canvas's threshold; the
      // block then follows the pointer from there.
      await page.mouse.move(box.x + 12, box.y + 5);
      await page.mouse.move(box.x + 12 - 60, box.y + 5 + 40, { steps: 10 });
      await page.mouse.up();
      const [x1, y1] = await place();
      expect(x1 - x0).toBeCloseTo(-60 / zoom, 0);
      expect(y1 - y0).toBeCloseTo(40 / zoom, 0);
    }));

  test("a new link between two handles is animated and has the gold class", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      const from = (await node(page, "Source Brief").locator(".react-flow__handle.source").boundingBox())!;
      const to = (await node(page, "Deliverable").locator(".react-flow__handle.target").boundingBox())!;
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
      await page.mouse.up();
      await page.waitForFunction(() => document.querySelectorAll(".react-flow__edge").length === 6);
      const added = page.locator('.react-flow__edge:not([data-id="source-plan"]):not([data-id="plan-tools"]):not([data-id="tools-output"]):not([data-id="tools-decision"]):not([data-id="decision-plan"])');
      expect(await added.getAttribute("class")).toMatch(/(?=.*\bvantel-workflow-edge\b)(?=.*\banimated\b)/);
      expect(await added.getAttribute("class")).not.toMatch(/muted/);
      await shot(page, "workflow-linked");
    }));

  test("calls nothing, stores nothing, and starts again from the starting graph when opened anew", () =>
    withPage(browser, { storage }, async ({ page, calls }) => {
      await open(page);
      const callsBefore = (await calls()).length;
      const stored = () => page.evaluate(() => JSON.stringify(Object.entries(localStorage).sort()));
      const storedBefore = await stored();
      await page.getByRole("button", { name: "Add block" }).click();
      await page.getByRole("button", { name: /^Lab SOP/ }).click();
      await node(page, "Plan + Route").click();
      await page.keyboard.press("Backspace");
      await expect.poll(() => counters(page)).toEqual({ Nodes: 5, Live: 0, Gates: 2 });
      expect((await calls()).length).toBe(callsBefore);
      expect(await stored()).toBe(storedBefore);

      await page.getByRole("button", { name: "Close panel" }).click();
      await page.waitForSelector(".react-flow", { state: "detached" });
      await page.locator(".vantel-rail").getByText("Workflow").click();
      await open(page);
      expect(await counters(page)).toEqual({ Nodes: 5, Live: 1, Gates: 1 });
      expect(await titles(page)).toEqual(["Source Brief", "Plan + Route", "Execute Blocks", "Review Checkpoint", "Deliverable"]);
      expect(await page.$$eval(".vantel-workflow-blueprint", (els) => els.map((el) => el.getAttribute("aria-pressed")))).toEqual(["true", "false", "false"]);
      expect(await inspector(page)).toBe("InspectorSelect a node to inspect its run state.");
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
      // The wheel stops at the same limits.
      for (let i = 0; i < 10; i++) await page.mouse.wheel(0, -600);
      await expect.poll(() => scale(page)).toBeCloseTo(1.35, 5);
    }));

  test("the minimap pans and zooms the view", () =>
    withPage(browser, { storage }, async ({ page }) => {
      await open(page);
      const map = (await page.locator(".react-flow__minimap-svg").boundingBox())!;
      const start = await viewport(page);
      await page.mouse.move(map.x + map.width / 2, map.y + map.height / 2);
      await page.mouse.down();
      await page.mouse.move(map.x + map.width / 2 + 30, map.y + map.height / 2 + 20, { steps: 8 });
      await page.mouse.up();
      const panned = await viewport(page);
      expect(panned).not.toBe(start);
      expect(/scale\(([\d.]+)\)/.exec(panned)?.[1]).toBe(/scale\(([\d.]+)\)/.exec(start)?.[1]);
      const before = await scale(page);
      await page.mouse.wheel(0, -300);
      await expect.poll(() => scale(page)).toBeGreaterThan(before);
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
