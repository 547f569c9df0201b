// Panels at the widths the workspace gives them: two panels in a 1200 × 800
// window, three in a 1600 × 1000 one. Every header and tool bar keeps its
// controls inside its panel, nothing scrolls sideways, the Workflow canvas
// keeps most of its panel and refits as the panel changes size, the Code
// explorer gives way, and Routing keeps one column layout.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, shot } from "../harness";
import { introspection, viewAnswers } from "../views/fixtures";
import { envelope, withPage } from "./support";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const FILE = "a-rather-long-module-name-for-the-header.ts";
const FILES = { [`Projects/app/${FILE}`]: "export const answer = 42;\n", "Projects/app/notes.md": "# Notes\n" };

function storage(types: string[]): Record<string, string> {
  return {
    // The active tab's panel type is always shown, so it is the first panel's.
    "vantel.tabs": envelope({ active: types[0] === "ai" ? "conversation" : types[0], showInternal: false }),
    "vantel.panels": envelope({ panels: types.map((type, i) => ({ id: `${type}-${i + 1}`, type, focused: i === 0 })) }),
    "vantel.preferences": envelope({ variantOverride: null, codeRoot: "Projects/app", systemPrompt: "" }),
  };
}

const WIDE = { width: 1600, height: 1000 };
const NARROW = { width: 1200, height: 800 };

// The parts of each panel that hold controls in a row.
const BARS = [
  ".vantel-panel-header", ".vantel-browser-header", ".vantel-browser-toolbar", ".vantel-farm-toolbar", ".vantel-terminal-toolbar",
  ".vantel-code-header", ".vantel-workflow-canvas > .vantel-workflow-sidebar-toggle", ".react-flow__controls",
].join(", ");

/** The controls of each panel's bars that lie even partly outside the panel, and the panel bodies that scroll sideways. */
const outOfBounds = (page: Page) =>
  page.evaluate((bars) => {
    const out: string[] = [];
    for (const panel of document.querySelectorAll<HTMLElement>(".vantel-panel")) {
      const box = panel.getBoundingClientRect();
      const type = panel.dataset.panelType;
      for (const bar of panel.querySelectorAll<HTMLElement>(bars)) {
        const controls = bar.matches("button, input") ? [bar] : [...bar.querySelectorAll<HTMLElement>("button, input")];
        for (const control of controls) {
          const rect = control.getBoundingClientRect();
          if (rect.width === 0 && rect.height === 0) continue;
          if (rect.left < box.left - 0.5 || rect.right > box.right + 0.5 || rect.top < box.top - 0.5 || rect.bottom > box.bottom + 0.5)
            out.push(`${type}: ${control.getAttribute("title") ?? control.getAttribute("aria-label") ?? control.textContent}`);
        }
      }
      const host = panel.querySelector<HTMLElement>(".vantel-panel-host");
      if (host && host.scrollWidth > host.clientWidth + 1) out.push(`${type}: scrolls sideways`);
    }
    return out;
  }, BARS);

async function openCodeFile(page: Page) {
  await page.locator(".vantel-code-entry", { hasText: FILE }).click();
  await page.waitForSelector(".vantel-code-save");
}

const LAYOUTS: [string, { width: number; height: number }, string[]][] = [
  ["conversation and workflow", NARROW, ["ai", "workflow"]],
  ["terminal and code", NARROW, ["terminal", "code"]],
  ["browser and farm", NARROW, ["browser", "farm"]],
  ["code and workflow", NARROW, ["code", "workflow"]],
  ["terminal, code and workflow", WIDE, ["terminal", "code", "workflow"]],
  ["conversation, browser and farm", WIDE, ["ai", "browser", "farm"]],
  ["four panels", NARROW, ["farm", "browser", "code", "terminal"]],
];

describe("panels sharing the workspace", () => {
  test.each(LAYOUTS)("%s at %o keep every bar's controls inside their panel", (name, viewport, types) =>
    withPage(browser, { storage: storage(types), viewport, files: FILES, answers: viewAnswers([]) }, async ({ page }) => {
      await expect.poll(() => page.$$eval(".vantel-panel", (els) => els.map((el) => el.getAttribute("data-panel-type")))).toEqual(types);
      for (const type of types) await page.waitForSelector(`.vantel-panel[data-panel-type="${type}"] .vantel-panel-host > *`);
      if (types.includes("code")) await openCodeFile(page);
      if (types.includes("workflow")) await page.waitForSelector(".react-flow__node");
      await expect.poll(() => outOfBounds(page)).toEqual([]);
      if (types.includes("browser")) {
        // The hand-off card may scroll in a short panel, but never starts above its view's top.
        await page.waitForSelector(".vantel-browser-card");
        const cut = await page.$eval(".vantel-browser-card", (card) => card.getBoundingClientRect().top - card.parentElement!.getBoundingClientRect().top);
        expect(cut).toBeGreaterThanOrEqual(0);
      }
      await shot(page, `widths-${viewport.width}-${types.join("-")}`);
    }),
  );
});

describe("each panel keeps its minimum width", () => {
  // What each panel needs to stay usable, read from the page: the composer's
  // field, the terminal's and the editor's columns, and every panel's width.
  const usable = (page: Page) =>
    page.evaluate(() => {
      const columns = (el: Element | null, box: Element | null) => {
        if (!el || !box) return 0;
        const probe = document.createElement("span");
        probe.textContent = "0".repeat(40);
        probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
        el.appendChild(probe);
        const cell = probe.getBoundingClientRect().width / 40;
        probe.remove();
        return Math.floor(box.getBoundingClientRect().width / cell);
      };
      const panels = [...document.querySelectorAll<HTMLElement>(".vantel-panel")].map((panel) => ({
        type: panel.dataset.panelType,
        width: Math.round(panel.getBoundingClientRect().width),
      }));
      const send = document.querySelector(".vantel-composer-send")?.getBoundingClientRect();
      const workspace = document.querySelector(".vantel-main")!.getBoundingClientRect();
      return {
        panels,
        composer: document.querySelector(".vantel-composer-input")?.getBoundingClientRect().width ?? null,
        sendShown: !!send && send.left >= workspace.left && send.right <= workspace.right,
        terminal: columns(document.querySelector(".xterm-rows"), document.querySelector(".xterm-screen")),
        editor: columns(document.querySelector(".cm-content"), document.querySelector(".cm-content")),
        listShown: !!document.querySelector(".vantel-clist")?.checkVisibility(),
      };
    });
  const MIN: Record<string, number> = { ai: 460, terminal: 400, code: 420, browser: 360, workflow: 360, farm: 360 };

  test.each([
    ["conversation, terminal and code at 1200 x 800", NARROW, ["ai", "terminal", "code"]],
    ["conversation and terminal at 900 x 700", { width: 900, height: 700 }, ["ai", "terminal"]],
    ["four panels at 1600 x 1000", WIDE, ["ai", "terminal", "code", "browser"]],
    ["conversation and code at 1600 x 1000", WIDE, ["ai", "code"]],
  ] as const)("%s: the list folds first, then the workspace scrolls sideways; no panel is narrower than its minimum", (name, viewport, types) =>
    withPage(browser, { storage: storage([...types]), viewport, files: FILES, answers: viewAnswers([]) }, async ({ page }) => {
      for (const type of types) await page.waitForSelector(`.vantel-panel[data-panel-type="${type}"] .vantel-panel-host > *`);
      const has = (type: string) => (types as readonly string[]).includes(type);
      if (has("code")) {
        await openCodeFile(page);
        await expect.poll(async () => (await usable(page)).editor).toBeGreaterThanOrEqual(40);
      }
      // The terminal fits its columns to the panel once the row is laid out.
      if (has("terminal")) await expect.poll(async () => (await usable(page)).terminal).toBeGreaterThanOrEqual(40);
      const seen = await usable(page);
      for (const panel of seen.panels) expect([panel.type, panel.width >= MIN[panel.type!] - 1]).toEqual([panel.type, true]);
      expect(seen.composer).toBeGreaterThanOrEqual(280);
      expect(seen.sendShown).toBe(true);
      if (has("terminal")) expect(seen.terminal).toBeGreaterThanOrEqual(40);
      // The list stays while the panels fit beside it.
      const needed = types.reduce((sum, type) => sum + MIN[type], 0) + types.length - 1;
      const room = await page.evaluate(() => {
        const main = getComputedStyle(document.querySelector(".vantel-main")!);
        return document.querySelector(".vantel-body")!.clientWidth - document.querySelector<HTMLElement>(".vantel-rail")!.offsetWidth
          - parseFloat(main.paddingLeft) - parseFloat(main.paddingRight) - 248;
      });
      expect(seen.listShown).toBe(room >= needed);
      await shot(page, `widths-min-${viewport.width}-${types.join("-")}`);
    }),
  );
});

describe("the separators the operator placed", () => {
  const width = (page: Page, type: string) => page.$eval(`.vantel-panel[data-panel-type="${type}"]`, (el) => el.getBoundingClientRect().width);
  const ratio = async (page: Page) => (await width(page, "ai")) / (await width(page, "terminal"));

  test("stay where they were when a panel joins the row and when it closes again", () =>
    withPage(browser, { storage: storage(["ai", "terminal"]), viewport: { width: 2200, height: 1000 }, files: FILES, answers: viewAnswers([]) }, async ({ page }) => {
      await page.waitForSelector(".vantel-resize-handle");
      const handle = (await page.locator(".vantel-resize-handle").boundingBox())!;
      await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
      await page.mouse.down();
      await page.mouse.move(handle.x + 200, handle.y + handle.height / 2, { steps: 8 });
      await page.mouse.up();
      await expect.poll(() => ratio(page)).toBeGreaterThan(1.4);
      const placed = await ratio(page);

      await page.keyboard.press("Control+K");
      await page.waitForSelector("input[aria-label='Search commands']");
      await page.keyboard.type("Open Code panel");
      await page.keyboard.press("Enter");
      await page.waitForSelector(".vantel-panel[data-panel-type='code']");
      // The new panel has an even share of the row once the row is laid out
      // again: in the frame it joins in it has no width yet, and the others
      // still have theirs.
      const row = await page.$eval(".vantel-panel-group", (el) => el.getBoundingClientRect().width);
      await expect.poll(async () => Math.abs((await width(page, "code")) - row / 3)).toBeLessThan(8);
      await expect.poll(async () => Math.abs((await ratio(page)) - placed)).toBeLessThan(0.03);

      await page.locator(".vantel-panel[data-panel-type='code'] .vantel-panel-close").click();
      await expect.poll(() => page.locator(".vantel-panel").count()).toBe(2);
      await expect.poll(async () => Math.abs((await ratio(page)) - placed)).toBeLessThan(0.03);
    }),
  );
});

describe("the Workflow panel", () => {
  const canvasShare = (page: Page) =>
    page.evaluate(() => {
      const panel = document.querySelector(".vantel-panel[data-panel-type='workflow']")!.getBoundingClientRect();
      const canvas = document.querySelector(".vantel-workflow-canvas")!.getBoundingClientRect();
      const sidebar = document.querySelector(".vantel-workflow-sidebar") as HTMLElement;
      const minimap = document.querySelector(".react-flow__minimap") as HTMLElement | null;
      return {
        share: canvas.width / panel.width,
        sidebar: sidebar.checkVisibility() ? Math.round(sidebar.getBoundingClientRect().width) : 0,
        minimap: !!minimap && minimap.checkVisibility(),
        toggle: (document.querySelector(".vantel-workflow-sidebar-toggle") as HTMLElement).checkVisibility(),
      };
    });

  test.each([
    ["alone in a 1200 px window", NARROW, ["workflow"], { sidebar: 280, minimap: true, toggle: false, least: 0.65 }],
    ["beside the conversation at 1200 px", NARROW, ["ai", "workflow"], { sidebar: 0, minimap: false, toggle: true, least: 0.98 }],
    ["one of three at 1600 px", WIDE, ["terminal", "code", "workflow"], { sidebar: 0, minimap: false, toggle: true, least: 0.98 }],
  ] as const)("%s gives the canvas its share", (name, viewport, types, expected) =>
    withPage(browser, { storage: storage([...types]), viewport, files: FILES, answers: viewAnswers([]) }, async ({ page }) => {
      await page.waitForSelector(".react-flow__node");
      const seen = await canvasShare(page);
      expect(seen).toMatchObject({ sidebar: expected.sidebar, minimap: expected.minimap, toggle: expected.toggle });
      expect(seen.share).toBeGreaterThan(expected.least);
      if (expected.toggle) {
        // The folded sidebar comes back over the canvas, inside the panel, and folds away again.
        const toggle = page.locator(".vantel-workflow-sidebar-toggle");
        expect(await toggle.getAttribute("title")).toBe("Show sidebar");
        await toggle.click();
        await expect.poll(async () => (await canvasShare(page)).sidebar).toBeGreaterThan(150);
        expect(await outOfBounds(page)).toEqual([]);
        const inside = await page.evaluate(() => {
          const panel = document.querySelector(".vantel-panel[data-panel-type='workflow']")!.getBoundingClientRect();
          const add = document.querySelector(".vantel-workflow-add")!.getBoundingClientRect();
          return add.left >= panel.left && add.right <= panel.right;
        });
        expect(inside).toBe(true);
        await shot(page, `widths-workflow-sidebar-${viewport.width}`);
        expect(await toggle.getAttribute("title")).toBe("Hide sidebar");
        await toggle.click();
        await expect.poll(async () => (await canvasShare(page)).sidebar).toBe(0);
      }
    }),
  );

  /** The blocks' margins in the canvas: left, right, top, bottom. */
  const margins = (page: Page) =>
    page.evaluate(() => {
      const pane = document.querySelector(".react-flow")!.getBoundingClientRect();
      const rects = [...document.querySelectorAll(".react-flow__node")].map((el) => el.getBoundingClientRect());
      return [
        Math.min(...rects.map((r) => r.left)) - pane.left,
        pane.right - Math.max(...rects.map((r) => r.right)),
        Math.min(...rects.map((r) => r.top)) - pane.top,
        pane.bottom - Math.max(...rects.map((r) => r.bottom)),
      ];
    });
  // Centred in the canvas; in a narrow one the zoom limit may keep the graph
  // wider than the view, and then it is cut alike on both sides.
  const centred = (m: number[]) => Math.abs(m[0] - m[1]) < 3 && Math.abs(m[2] - m[3]) < 3;
  const fitted = (m: number[]) => centred(m) && Math.min(...m) > 5;
  const viewport = (page: Page) => page.$eval(".react-flow__viewport", (el) => (el as HTMLElement).style.transform);

  test("fits the graph again whenever the canvas changes size, until the operator moves the view", () =>
    withPage(browser, { storage: storage(["ai", "workflow"]), viewport: NARROW, answers: viewAnswers([]) }, async ({ page }) => {
      await page.waitForSelector(".react-flow__node");
      await expect.poll(async () => centred(await margins(page))).toBe(true);
      // The conversation panel closes: the Workflow panel takes the whole width.
      await page.locator(".vantel-panel[data-panel-type='ai'] .vantel-panel-close").click();
      await expect.poll(() => page.locator(".vantel-panel").count()).toBe(1);
      await expect.poll(async () => fitted(await margins(page))).toBe(true);
      await page.setViewportSize({ width: 1500, height: 900 });
      await expect.poll(async () => fitted(await margins(page))).toBe(true);

      // A pan by hand: the view stays where the operator put it.
      const pane = await page.locator(".react-flow__pane").boundingBox();
      await page.mouse.move(pane!.x + 20, pane!.y + 20);
      await page.mouse.down();
      await page.mouse.move(pane!.x + 120, pane!.y + 60, { steps: 5 });
      await page.mouse.up();
      const moved = await viewport(page);
      await page.setViewportSize({ width: 1200, height: 800 });
      await page.waitForTimeout(300);
      expect(await viewport(page)).toBe(moved);
      // "Fit view" puts it back and the view follows the canvas again.
      await page.locator(".react-flow__controls-fitview").click();
      await page.setViewportSize({ width: 1400, height: 850 });
      await expect.poll(async () => fitted(await margins(page))).toBe(true);
    }));
});

describe("the Code panel", () => {
  test("in a narrow panel the explorer takes at most two fifths; an open file folds it away; shown again it lies over the editor and folds away, and the header's buttons stay inside", () =>
    withPage(browser, { storage: storage(["terminal", "code"]), viewport: NARROW, files: FILES, answers: viewAnswers([]) }, async ({ page }) => {
      await page.waitForSelector(".vantel-code-sidebar");
      const widths = () =>
        page.evaluate(() => ({
          panel: document.querySelector(".vantel-panel[data-panel-type='code']")!.getBoundingClientRect().width,
          explorer: document.querySelector(".vantel-code-sidebar")?.getBoundingClientRect().width ?? 0,
          editor: document.querySelector(".vantel-code-editor")?.getBoundingClientRect().width ?? 0,
        }));
      // Beside no file, the explorer takes at most two fifths.
      const empty = await widths();
      expect(empty.explorer).toBeGreaterThan(0);
      expect(empty.explorer).toBeLessThanOrEqual(empty.panel * 0.4 + 1);
      await openCodeFile(page);
      // The editor has the panel's width but for the frame's insets.
      await expect.poll(async () => (await widths()).explorer).toBe(0);
      const folded = await widths();
      expect(folded.editor).toBeGreaterThan(folded.panel - 40);
      expect(await outOfBounds(page)).toEqual([]);
      const toggle = page.locator(".vantel-code-explorer-toggle");
      expect(await toggle.getAttribute("title")).toBe("Show explorer");
      await toggle.click();
      await expect.poll(async () => (await widths()).explorer).toBeGreaterThan(0);
      // Beside an open file it lies over the editor, which keeps its width.
      const shown = await widths();
      expect(shown.editor).toBeGreaterThanOrEqual(folded.editor - 1);
      expect(shown.explorer).toBeLessThan(shown.panel);
      expect(await outOfBounds(page)).toEqual([]);
      expect(await toggle.getAttribute("title")).toBe("Hide explorer");
      await toggle.click();
      await expect.poll(async () => (await widths()).explorer).toBe(0);
    }));
});

describe("Routing", () => {
  const LONG = "kestrane-experimental-long-context-distilled-router-variant-q4-k-m-2026-v13";
  const models = [
    { name: LONG, tier: "router", provider: "hosted", description: "The long one", kind: "router" },
    { name: "quick-7b", tier: "fast", provider: "local", description: "Low latency", kind: "chat" },
    { name: "lab-x", tier: "experimental", provider: "lab", description: "Trial", kind: "chat" },
  ];

  test("one column layout for every tier group, a long name cut with its tooltip, and no sideways scroll at 800 px", () =>
    withPage(
      browser,
      {
        viewport: { width: 800, height: 700 },
        storage: { "vantel.tabs": envelope({ active: "routing", showInternal: false }) },
        answers: viewAnswers([], { ostrel_introspect: { value: introspection(undefined, models) } }),
      },
      async ({ page }) => {
        await page.waitForSelector(".vantel-routing-table .vantel-variant-badge");
        expect(LONG.length).toBe(75);
        const layout = await page.evaluate(() => {
          const tables = [...document.querySelectorAll(".vantel-routing-table")];
          const columns = tables.map((table) => [...table.querySelectorAll("thead th")].map((th) => Math.round(th.getBoundingClientRect().left)));
          const scroller = document.querySelector(".vantel-tab")!.closest(".vantel-main, .vantel-view, main") ?? document.scrollingElement!;
          const description = [...document.querySelectorAll(".vantel-routing-table td")].find((td) => td.textContent === "The long one")!;
          return {
            columns,
            sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth || scroller.scrollWidth > scroller.clientWidth + 1,
            descriptionRight: description.getBoundingClientRect().right,
            width: document.documentElement.clientWidth,
          };
        });
        expect(layout.columns.length).toBe(3);
        expect(new Set(layout.columns.map((c) => c.join())).size).toBe(1);
        expect(layout.sideways).toBe(false);
        expect(layout.descriptionRight).toBeLessThanOrEqual(layout.width);
        const badge = page.locator(".vantel-variant-badge", { hasText: LONG });
        expect(await badge.getAttribute("title")).toBe(LONG);
        expect(await badge.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
        await shot(page, "widths-routing-800");
      },
    ));
});
