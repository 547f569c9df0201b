import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, shot, type PageSession } from "./harness";
import { conversationRecord } from "../support/records.mjs";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const envelope = (state: unknown, version = 0) => JSON.stringify({ state, version });
const stored = (page: Page, key: string) =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const panelTypes = (page: Page) =>
  page.$$eval(".vantel-panel", (els) => els.map((el) => `${el.getAttribute("data-panel-type")}${el.classList.contains("vantel-panel-focused") ? "*" : ""}`));
const rail = (page: Page, label: string) => page.locator(`.vantel-rail-btn[data-tab="${label}"]`);

// The conversation list hydrates the store at start: an empty store that
// makes its first conversation.
const storeAnswers = {
  db_list_conversations: { value: [] },
  db_last_active: { value: null },
  db_create_conversation: { value: conversationRecord("conv_first", { title: "New conversation", created_at: 1, updated_at: 1 }) },
  db_get_turns: { value: [] },
  "shell.path.home_dir": { value: "/home/op" },
};

/** The calls the window controls made; the chat path's own store calls are left out. */
const windowCalls = async (s: PageSession) => (await s.calls()).filter((c) => c.name.startsWith("shell.window."));

async function withPage(
  options: Parameters<typeof openPage>[1],
  body: (s: PageSession) => Promise<void>,
  expectedProblem?: RegExp,
) {
  const session = await openPage(browser, { ...options, answers: { ...storeAnswers, ...options?.answers } });
  try {
    await body(session);
    const problems = await session.collectProblems();
    expect(expectedProblem ? problems.filter((p) => !expectedProblem.test(p)) : problems).toEqual([]);
  } finally {
    await session.close();
  }
}

describe("start", () => {
  test("a first start shows the default Conversation panel, focused, and writes the panels envelope", () =>
    withPage({}, async ({ page }) => {
      expect(await panelTypes(page)).toEqual(["ai*"]);
      expect(await page.getAttribute(".vantel-panel", "data-panel-id")).toBe("ai-default");
      expect(await rail(page, "conversation").getAttribute("aria-current")).toBe("page");
      expect(await stored(page, "vantel.panels")).toEqual({
        state: { panels: [{ id: "ai-default", type: "ai", focused: true }] },
        version: 0,
      });
      await shot(page, "shell-default");
    }));

  // The tab-to-panel rule runs at mount, so an empty stored list with a panel
  // tab active opens that tab's panel afresh.
  test.each([
    ["an empty list", envelope({ panels: [] }), /^ai-\d+-\d+$/],
    ["another version", envelope({ panels: [] }, 3), /^ai-default$/],
    ["a panels field that is no list", envelope({ panels: "terminal" }), /^ai-default$/],
    ["invalid JSON", "{]", /^ai-default$/],
  ])("stored panels with %s open on one Conversation panel", (_label, text, id) =>
    withPage(
      { storage: { "vantel.panels": text } },
      async ({ page }) => {
        expect(await panelTypes(page)).toEqual(["ai*"]);
        expect(await page.getAttribute(".vantel-panel", "data-panel-id")).toMatch(id);
        expect(await page.getByRole("button", { name: "Close", exact: true }).isVisible()).toBe(true);
      },
      /^console: (vantel\.panels|State loaded from storage)/,
    ));

  test("an empty stored list with a view active shows the view; closing the last panel shows the empty state", () =>
    withPage({ storage: { "vantel.panels": envelope({ panels: [] }), "vantel.tabs": envelope({ active: "memory" }) } }, async ({ page }) => {
      await page.waitForSelector(".vantel-tab");
      expect(await panelTypes(page)).toEqual([]);
      await rail(page, "code").click();
      await page.locator('[aria-label="Close panel"]').click();
      expect(await page.textContent(".vantel-workspace-empty")).toContain("Vantel · no panels open. Pick one to begin.");
      expect(await page.$$eval(".vantel-quick-add-btn", (els) => els.map((el) => el.textContent))).toEqual([
        "Conversation", "Terminal", "Code", "Workflow", "Farm", "Browser",
      ]);
      expect(await page.textContent(".vantel-workspace-empty-keys")).toBe("Code · Ctrl+W close · Ctrl+\\ duplicate · Ctrl+D split down");
    }));

  test("StrictMode mounts register one engine listener and open one panel for the stored tab", () =>
    withPage({ storage: { "vantel.tabs": envelope({ active: "browser", showInternal: false }) } }, async (s) => {
      expect(await panelTypes(s.page)).toEqual(["ai", "browser*"]);
      expect(await s.listenerCount("engine://connected")).toBe(1);
      await s.emit("engine://connected", true);
      await expect.poll(() => s.page.textContent(".vantel-statusbar-engine")).toBe("Engine live");
    }));
});

describe("start on a panel tab", () => {
  // The start rule focuses a panel of the tab's type that is already open, so
  // a program left on the Browser tab does not gain a Browser panel per start.
  test.each([
    ["browser", [{ id: "ai-default", type: "ai", focused: true }, { id: "browser-1-1", type: "browser", focused: false }], ["ai", "browser*"]],
    ["terminal", [{ id: "terminal-1-1", type: "terminal", focused: false }, { id: "ai-default", type: "ai", focused: true }], ["terminal*", "ai"]],
  ])("the %s tab focuses its open panel and adds none, also after a reload", (tab, panels, expected) =>
    withPage({ storage: { "vantel.tabs": envelope({ active: tab, showInternal: false }), "vantel.panels": envelope({ panels }) } }, async ({ page }) => {
      expect(await panelTypes(page)).toEqual(expected);
      await page.reload();
      await page.waitForSelector(".vantel-panel");
      expect(await panelTypes(page)).toEqual(expected);
    }));
});

describe("splash", () => {
  test("shows once per session and not again on reload", async () => {
    const session = await openPage(browser, { splash: true, waitFor: ".vantel-splash" });
    const { page } = session;
    expect(await page.getByRole("img", { name: "Draxe Vantel" }).count()).toBeGreaterThan(0);
    await shot(page, "splash");
    await page.waitForSelector(".vantel-splash", { state: "detached" });
    expect(await page.evaluate(() => sessionStorage.getItem("vantel.splash.shown"))).toBe("1");
    await page.reload();
    await page.waitForSelector(".vantel-titlebar");
    expect(await page.locator(".vantel-splash").count()).toBe(0);
    await session.close();
  });
});

describe("rail and tabs", () => {
  test("tooltips carry the keys of the first ten tabs, and their Shift form in the terminal", () =>
    withPage({}, async ({ page }) => {
      const titles = await page.$$eval(".vantel-rail-btn", (els) => els.map((el) => el.getAttribute("title")));
      const keyed = ["Conversation", "Terminal", "Code", "Workflow", "Browser", "Farm", "Model Lane", "Tools", "Memory", "Datasets"].map(
        (label, i) => `${label} (Ctrl+${(i + 1) % 10}; Ctrl+Shift+${(i + 1) % 10} in the terminal)`,
      );
      expect(titles).toEqual([...keyed, "Routing", "Settings"]);
      expect(titles[1]).toBe("Terminal (Ctrl+2; Ctrl+Shift+2 in the terminal)");
      expect(await page.getAttribute("nav.vantel-rail", "aria-label")).toBe("Vantel sections");
    }));

  test("single panel tabs open once, Browser adds one per click", () =>
    withPage({}, async ({ page }) => {
      await rail(page, "terminal").click();
      await rail(page, "terminal").click();
      expect(await panelTypes(page)).toEqual(["ai", "terminal*"]);
      await page.waitForSelector(".vantel-panel-focused .vantel-terminal");
      await rail(page, "browser").click();
      expect(await panelTypes(page)).toEqual(["ai", "terminal", "browser*"]);
      await rail(page, "browser").click();
      expect(await panelTypes(page)).toEqual(["ai", "terminal", "browser", "browser*"]);
      await rail(page, "conversation").click();
      expect(await panelTypes(page)).toEqual(["ai*", "terminal", "browser", "browser"]);
      await shot(page, "shell-four-panels");
    }));

  test("a full-page view keeps the panels mounted; coming back shows the same panel bodies", () =>
    withPage({}, async ({ page }) => {
      await rail(page, "terminal").click();
      await page.waitForSelector(".vantel-terminal");
      // Mark the live DOM of both bodies; a remount would replace these nodes.
      await page.$$eval(".vantel-panel-host > *", (els) => els.forEach((el) => ((el as unknown as { mark: number }).mark = 1)));
      await rail(page, "settings").click();
      await page.waitForSelector(".vantel-tab[data-view='SettingsView']");
      // Hidden, but in place: the hosts were not moved out of their slots.
      expect(await page.locator(".vantel-panel").count()).toBe(2);
      expect(await page.locator(".vantel-panel").first().isVisible()).toBe(false);
      expect(await page.locator(".vantel-panel-body > .vantel-panel-host").count()).toBe(2);
      expect(await page.textContent(".vantel-tab-title")).toBe("Settings");
      await shot(page, "view-settings");
      await rail(page, "code").click();
      const marks = await page.$$eval(".vantel-panel-host > *", (els) => els.map((el) => (el as unknown as { mark?: number }).mark ?? 0));
      expect(marks).toEqual([1, 1, 0]);
    }));

  test.each([
    ["model", "ModelLaneView"],
    ["tools", "ToolsView"],
    ["memory", "MemoryView"],
    ["datasets", "DatasetsView"],
    ["routing", "RoutingView"],
    ["settings", "SettingsView"],
  ])("the %s tab shows its view, %s", (tab, view) =>
    withPage({}, async ({ page }) => {
      await rail(page, tab).click();
      await page.waitForSelector(`.vantel-workspace-view .vantel-tab[data-view='${view}']`);
      expect(await page.textContent(".vantel-statusbar-tab")).toBe(await rail(page, tab).textContent());
    }));
});

describe("panels", () => {
  test("splitting and closing rearrange rows and focus without remounting bodies", () =>
    withPage({}, async ({ page }) => {
      await rail(page, "code").click();
      await page.waitForSelector(".vantel-code-wrap");
      await page.$$eval(".vantel-panel-host > *", (els) => els.forEach((el) => ((el as unknown as { mark: number }).mark = 1)));
      // Split the Conversation panel (not focused) into a row of its own.
      await page.locator('[data-panel-type="ai"] [aria-label="Split panel down"]').click();
      expect(await page.locator(".vantel-row-group [data-panel][id^='row-']").count()).toBe(2);
      const rows = await page.$$eval(".vantel-row-group > [data-panel]", (els) =>
        els.map((el) => [...el.querySelectorAll(".vantel-panel")].map((p) => p.getAttribute("data-panel-type")).join(",")),
      );
      expect(rows).toEqual(["code", "ai"]);
      expect(await panelTypes(page)).toEqual(["code", "ai*"]);
      await shot(page, "panels-two-rows");
      const marks = await page.$$eval(".vantel-panel-host > *", (els) => els.map((el) => (el as unknown as { mark?: number }).mark));
      expect(marks).toEqual([1, 1]);
      await page.locator('[data-panel-type="ai"] [aria-label="Close panel"]').click();
      expect(await panelTypes(page)).toEqual(["code*"]);
      expect(await page.locator(".vantel-workspace-panel-single").count()).toBe(1);
      await page.locator('[data-panel-type="code"] [aria-label="Close panel"]').click();
      await page.waitForSelector(".vantel-workspace-empty");
      await shot(page, "panels-empty");
      await page.getByRole("button", { name: "Browser", exact: true }).last().click();
      expect(await panelTypes(page)).toEqual(["browser", "ai*"]);
      expect(await rail(page, "conversation").getAttribute("aria-current")).toBe("page");
    }));

  test("a lazily loaded body shows its loading line until its code arrives", () => {
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    return withPage({ hold: (p) => (/\/CodeTab-[^/]+\.js$/.test(p) ? gate : undefined) }, async ({ page }) => {
      await rail(page, "code").click();
      expect(await page.textContent('[data-panel-type="code"] .vantel-panel-loading')).toBe("loading editor…");
      release();
      await page.waitForSelector('[data-panel-type="code"] .vantel-code-wrap');
    });
  });

  test("a stored panel of an unknown type keeps its place and asks for a type", () =>
    withPage(
      { storage: { "vantel.panels": envelope({ panels: [{ id: "x-1-1", type: "mystery", focused: true }] }) } },
      async ({ page }) => {
        expect(await panelTypes(page)).toEqual(["mystery", "ai*"]);
        expect(await page.textContent('[data-panel-type="mystery"] .vantel-panel-unknown')).toBe("Select a panel type from the rail.");
      },
    ));

  test("a header press focuses its panel", () =>
    withPage({}, async ({ page }) => {
      await rail(page, "farm").click();
      await page.locator('[data-panel-type="ai"] .vantel-panel-header').click();
      expect(await panelTypes(page)).toEqual(["ai*", "farm"]);
    }));

  test("panels, rows, focus and tab survive a reload", () =>
    withPage({}, async ({ page }) => {
      await rail(page, "terminal").click();
      await rail(page, "code").click();
      await page.locator('[data-panel-type="terminal"] [aria-label="Split panel down"]').click();
      await rail(page, "tools").click();
      const before = await stored(page, "vantel.panels");
      await page.reload();
      await page.waitForSelector(".vantel-workspace-view .vantel-tab");
      expect(await stored(page, "vantel.panels")).toEqual(before);
      expect(await rail(page, "tools").getAttribute("aria-current")).toBe("page");
      await rail(page, "workflow").click();
      expect(await panelTypes(page)).toEqual(["ai", "code", "workflow*", "terminal"]);
    }));

  test("a panel whose code fails to load shows its fault; the window and other panels go on", () => {
    let chunkMissing = true;
    return withPage(
      { failPath: (p) => chunkMissing && /\/TerminalTab-[^/]+\.js$/.test(p) },
      async (s) => {
        await rail(s.page, "terminal").click();
        await s.page.waitForSelector('[data-panel-type="terminal"] .vantel-panel-fault');
        expect(await s.page.textContent(".vantel-panel-fault-title")).toMatch(/^Terminal panel stopped: /);
        expect(await s.page.locator('[data-panel-type="ai"] .vantel-chat-panel').count()).toBe(1);
        await shot(s.page, "panel-fault");
        await s.page.getByRole("button", { name: "Close", exact: true }).click();
        expect((await windowCalls(s)).map((c) => c.name)).toEqual(["shell.window.close"]);
        // Once the chunk can be had, the panel's own button loads it.
        chunkMissing = false;
        await s.page.getByRole("button", { name: "Reload panel" }).click();
        await s.page.waitForSelector('[data-panel-type="terminal"] .vantel-terminal');
      },
      /TerminalTab|panel terminal-|dynamically imported module|status of 500/,
    );
  });
});

describe("title bar", () => {
  test.each([
    ["Minimize", "shell.window.minimize"],
    ["Maximize", "shell.window.toggle_maximize"],
    ["Close", "shell.window.close"],
  ])("the %s button calls %s and nothing else", (label, op) =>
    withPage({}, async (s) => {
      await s.page.getByRole("button", { name: label, exact: true }).click();
      expect(await windowCalls(s)).toEqual([{ name: op, args: {} }]);
    }));

  test("pressing the bar drags, a double press toggles maximize, failures show nothing", () =>
    withPage({ answers: { "shell.window.start_dragging": { error: "not allowed: shell.window.start_dragging" } } }, async (s) => {
      const bar = s.page.locator(".vantel-titlebar");
      await bar.click({ position: { x: 400, y: 18 } });
      await bar.dblclick({ position: { x: 400, y: 18 } });
      expect((await windowCalls(s)).map((c) => c.name)).toEqual([
        "shell.window.start_dragging",
        "shell.window.start_dragging",
        "shell.window.toggle_maximize",
      ]);
      expect(await s.page.getAttribute(".vantel-titlebar", "data-vantel-drag-region")).toBe("");
      expect(await s.page.locator(".vantel-toast").count()).toBe(0);
    }));
});

describe("status bar", () => {
  test("counts and chips follow the stores, and the chips act", () =>
    withPage(
      {
        storage: {
          "vantel.preferences": envelope({ variantOverride: "kestrane-mini", codeRoot: "Projects", systemPrompt: "  be brief  " }),
          "vantel.policy": envelope({ approved: [], planMode: true }),
        },
      },
      async ({ page }) => {
        const text = () => page.textContent(".vantel-statusbar");
        expect(await text()).toBe("Engine offline·Conversation·0 turns·1 panel·kestrane-mini·plan·sysCtrl+K commands");
        expect(await page.getAttribute(".vantel-statusbar-chip-sys", "title")).toBe(
          "System instruction active (8 chars) · click to edit in Settings",
        );
        expect(await page.getAttribute(".vantel-statusbar-engine", "title")).toBe("Engine not connected · click to configure");
        await shot(page, "statusbar-chips");
        await page.click(".vantel-statusbar-chip-plan");
        await page.click(".vantel-statusbar-chip-variant");
        expect(await stored(page, "vantel.policy")).toEqual({ state: { approved: [], planMode: false }, version: 0 });
        expect((await stored(page, "vantel.preferences")).state.variantOverride).toBeNull();
        await rail(page, "farm").click();
        expect(await page.textContent(".vantel-statusbar")).toContain("2 panels");
        await page.click(".vantel-statusbar-chip-sys");
        expect(await rail(page, "settings").getAttribute("aria-current")).toBe("page");
      },
    ));
});

test.each([
  ["reduce", "1e-05s"],
  ["no-preference", "0.12s"],
])("with reduced motion %s, rail hover transitions last %s", (reducedMotion, duration) =>
  withPage({ reducedMotion: reducedMotion as "reduce" | "no-preference" }, async ({ page }) => {
    const value = await page.$eval(".vantel-rail-btn", (el) => getComputedStyle(el).transitionDuration.split(",")[0]);
    expect(value.trim()).toBe(duration);
  }));

describe("breakpoints", () => {
  test.each([
    [1000, "side by side"],
    [800, "stacked"],
  ])("at %i px wide, two panels of a row sit %s", (width, arrangement) =>
    withPage({ viewport: { width, height: 700 } }, async ({ page }) => {
      await rail(page, "farm").click();
      // The layout of two panels may still be on its way as its own chunk.
      await page.waitForFunction(() => document.querySelectorAll(".vantel-panel").length === 2, null, { timeout: 10_000 });
      const [a, b] = await page.$$eval(".vantel-panel", (els) => els.map((el) => el.getBoundingClientRect().toJSON()));
      expect(b.top >= a.bottom - 1 ? "stacked" : b.left >= a.right - 1 ? "side by side" : "overlapping").toBe(arrangement);
      if (width === 800) await shot(page, "narrow-stacked");
    }));

  test.each([
    [1200, { railLabel: true, convlist: true, name: true }],
    [1000, { railLabel: false, convlist: true, name: true }],
    [800, { railLabel: false, convlist: false, name: true }],
    [600, { railLabel: false, convlist: false, name: false }],
  ])("at %i px wide", (width, shown) =>
    withPage({ viewport: { width, height: 700 } }, async ({ page }) => {
      expect({
        railLabel: await page.locator(".vantel-rail-label").first().isVisible(),
        convlist: await page.locator(".vantel-clist").isVisible(),
        name: await page.locator(".vantel-titlebar-name").isVisible(),
      }).toEqual(shown);
    }));
});
