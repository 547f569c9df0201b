// The engine catalogue views in headless Chromium with the fake bridge: Model
// Lane, Tools and Routing with a canned introspection answer and a failed one.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, shot, type PageSession } from "../harness";
import { envelope, introspection, openView, rail, section, sectionTitles, TOOLS, viewAnswers } from "./fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withView(tab: string, extra: Parameters<typeof viewAnswers>[1], body: (s: PageSession) => Promise<void>, showInternal = false) {
  const session = await openView(browser, tab, viewAnswers([], extra), { showInternal });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

// The page on the Conversation panels, before any view's code has loaded.
async function withPanels(body: (s: PageSession) => Promise<void>) {
  const session = await openPage(browser, { answers: viewAnswers([]), storage: { "vantel.tabs": envelope({ active: "conversation", showInternal: false }) } });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const texts = (page: Page, selector: string) => page.$$eval(selector, (els) => els.map((el) => (el as HTMLElement).innerText));

describe("Model Lane", () => {
  test("shows no variant, the roster, and after swaps the active card, the internal aliases and the swap history", () =>
    withView("model", {}, async (s) => {
      const { page } = s;
      expect(await page.textContent(".vantel-tab-subtitle")).toBe(
        "Active DraxeLM variant and the available roster. Switching is wired through the engine's routing layer.",
      );
      expect(await sectionTitles(page)).toEqual(["Active", "Available", "Swap history"]);
      expect(await section(page, "Active").innerText()).toContain("none · start a session");
      expect(await texts(page, ".vantel-roster-label")).toEqual(["DraxeLM Pro", "DraxeLM Cloud", "DraxeLM 120B"]);
      expect(await page.locator(".vantel-roster-alias").count()).toBe(0);
      expect(await section(page, "Swap history").innerText()).toContain("No variant swaps in this session.");

      await s.emit("vrem://event", { type: "variant.swap", seq: 1, from_variant: "DraxeLM Pro", to_variant: "DraxeLM Cloud", reason: "long context" });
      await s.emit("vrem://event", { type: "answer.delta", seq: 2, text_chunk: "x" });
      await s.emit("vrem://event", { type: "variant.swap", seq: 3, from_variant: "DraxeLM Cloud", to_variant: "DraxeLM 120b", reason: "offline" });
      await expect.poll(() => page.locator(".vantel-swap").count()).toBe(2);
      expect((await texts(page, ".vantel-swap-route")).map((t) => t.replace(/\s+/g, " "))).toEqual(["DraxeLM Pro → DraxeLM Cloud", "DraxeLM Cloud → DraxeLM 120b"]);
      expect(await texts(page, ".vantel-swap-reason")).toEqual(["long context", "offline"]);
      // The active border goes by the exact label: "DraxeLM 120b" is no roster entry.
      expect(await page.textContent(".vantel-model-active")).toBe("DraxeLM 120b");
      expect(await page.locator(".vantel-roster-card-active").count()).toBe(0);
      await s.emit("vrem://event", { type: "variant.swap", seq: 4, from_variant: "DraxeLM 120b", to_variant: "DraxeLM Cloud", reason: "back" });
      await expect.poll(() => page.getAttribute(".vantel-roster-card-active", "data-variant")).toBe("DraxeLM Cloud");
    }));

  test("shows each variant's internal alias when internals are on", () =>
    withView(
      "model",
      {},
      async ({ page }) => {
        expect((await texts(page, ".vantel-roster-alias")).map((t) => t.replace(/\s+/g, " "))).toEqual([
          "lane hosted-priority · model vantel-pro",
          "lane hosted-context · model vantel-cloud",
          "lane local-workstation · model vantel-120b",
        ]);
        await shot(page, "views-model-lane");
      },
      true,
    ));
});

describe("Tools", () => {
  test("shows the catalogue with its source, tier chips, filters and the session's tool calls", () =>
    withView("tools", {}, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-catalogue-card");
      expect(await page.textContent(".vantel-tab-subtitle")).toBe(
        `Real kestrane tool catalog plus this session's invocation log. Source: ${introspection().source}`,
      );
      expect(await sectionTitles(page)).toEqual(["Tool catalog (5)", "Live session (0)"]);
      expect(await page.getAttribute(".vantel-search-field input", "placeholder")).toBe("Search 5 tools...");
      const chips = page.getByRole("group", { name: "Filter by risk tier" }).locator(".vantel-tier-chip");
      expect(await chips.allTextContents()).toEqual(["1 safe", "1 sensitive", "2 dangerous", "1 unknown"]);
      expect(await chips.evaluateAll((els) => els.map((el) => el.getAttribute("title")))).toEqual([
        "1 safe tool — click to filter",
        "1 sensitive tool — click to filter",
        "2 dangerous tools — click to filter",
        "1 unknown tool — click to filter",
      ]);
      expect(await chips.evaluateAll((els) => els.map((el) => getComputedStyle(el.querySelector(".vantel-tier-count")!).color))).toEqual([
        "rgb(143, 185, 154)", "rgb(229, 180, 84)", "rgb(217, 115, 86)", "rgba(241, 239, 229, 0.45)",
      ]);
      expect(await texts(page, ".vantel-catalogue-name")).toEqual(TOOLS.map((t) => t.name));
      // The cards rise 6 px into place with the kit's smooth duration and snap easing.
      expect(
        await page.$eval(".vantel-catalogue", (el) => {
          // The inline timing, as the page's reduced-motion rule may shorten the computed one.
          const timing = (el as HTMLElement).style;
          const name = getComputedStyle(el).animationName;
          const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]);
          const from = (rules.find((rule) => rule instanceof CSSKeyframesRule && rule.name === name) as CSSKeyframesRule).findRule("from")!.style;
          return [name, timing.animationDuration, timing.animationTimingFunction, from.opacity, from.transform];
        }),
      ).toEqual(["vantel-view-rise", "0.32s", "cubic-bezier(0.16, 1, 0.3, 1)", "0", "translateY(6px)"]);
      expect(await page.locator(".vantel-catalogue-card", { hasText: "frobnicate" }).innerText()).toContain("(no description)");

      // The dangerous chip, then a search: only dangerous tools holding the text.
      await page.locator(".vantel-tier-chip[data-tier='dangerous']").click();
      expect(await texts(page, ".vantel-catalogue-name")).toEqual(["execute_shell", "write_file"]);
      await page.locator(".vantel-search-field input").fill("DISK");
      expect(await texts(page, ".vantel-catalogue-name")).toEqual(["write_file"]);
      await page.locator(".vantel-search-field input").fill("nothing");
      expect(await section(page, "Tool catalog").innerText()).toContain('No tools match "nothing".');
      // Clicking the active chip clears it; so does the clear button.
      await page.locator(".vantel-tier-chip[data-tier='dangerous']").click();
      expect(await page.locator(".vantel-tier-clear").count()).toBe(0);
      await page.locator(".vantel-search-field input").fill("");
      await page.locator(".vantel-tier-chip[data-tier='safe']").click();
      expect(await page.getAttribute(".vantel-tier-clear", "title")).toBe("Clear tier filter");
      expect(await page.innerText(".vantel-tier-clear")).toBe("clear");
      expect(await chips.evaluateAll((els) => els.map((el) => el.getAttribute("aria-pressed")))).toEqual(["true", "false", "false", "false"]);
      await page.locator(".vantel-tier-clear").click();
      expect(await page.locator(".vantel-catalogue-card").count()).toBe(5);

      // A running turn's calls in the live section, kept in History once the stream ends.
      await s.emit("vrem://event", { type: "session.start", seq: 1 });
      await s.emit("vrem://event", { type: "tool.invoke", seq: 2, tool_id: "t-2", name: "read_file", args: { path: "a.txt" } });
      await s.emit("vrem://event", { type: "answer.delta", seq: 3, text_chunk: "done" });
      await expect.poll(() => sectionTitles(page)).toEqual(["Tool catalog (5)", "Live session (1)"]);
      expect(await section(page, "Live session").locator(".vantel-tool-name").innerText()).toBe("read_file");
      await shot(page, "views-tools");
      await s.emit("vrem://eof", null);
      await expect.poll(() => sectionTitles(page)).toEqual(["Tool catalog (5)", "Live session (0)", "History (1)"]);
      expect(await section(page, "Live session").innerText()).toContain(
        "No tools called yet. Run a chat and any tool the agent invokes appears here.",
      );
    }));

  test("the source reads loading while the answer is on its way, and says when the answer named none", () =>
    withView("tools", { ostrel_introspect: { pending: true } }, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-tools-source");
      expect(await page.textContent(".vantel-tools-source")).toBe("(loading...)");
      await s.settle("ostrel_introspect", { value: introspection(TOOLS, [], "") });
      await page.waitForSelector(".vantel-catalogue-card");
      expect(await page.textContent(".vantel-tools-source")).toBe("(not reported)");
    }));

  test("a failed introspection replaces the catalogue with the error line; Reload brings it", () =>
    withView("tools", { ostrel_introspect: { error: "python not found at /x/python" } }, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-introspection-error");
      expect(await page.textContent(".vantel-introspection-error")).toBe("Introspection failed: python not found at /x/python");
      expect(await page.getAttribute(".vantel-search-field input", "placeholder")).toBe("Search kestrane tools...");
      expect(await page.locator(".vantel-tier-chips, .vantel-catalogue").count()).toBe(0);
      // The failure, not a load that never ends.
      expect(await page.textContent(".vantel-tools-source")).toBe("(introspection failed)");
      expect(await page.evaluate(() => getComputedStyle(document.querySelector(".vantel-introspection-error")!).color)).toBe("rgb(217, 115, 86)");
      await s.setAnswer("ostrel_introspect", { value: introspection([{ name: "_error", doc: "tools import failed: no module named tools" }], [], "/src") });
      await page.getByRole("button", { name: "Reload" }).click();
      await page.waitForSelector(".vantel-catalogue-card");
      expect(await page.locator(".vantel-introspection-error").count()).toBe(0);
      expect(await page.innerText(".vantel-catalogue-card")).toBe("_error\ntools import failed: no module named tools");
      expect(await s.callsTo("ostrel_introspect")).toHaveLength(2);
    }));

  test("an empty catalogue shows no chips, the kestrane placeholder and \"No tools.\"; the fetch runs once per page", () =>
    withView("tools", { ostrel_introspect: { value: { tools: [], models: [], source: "/src" } } }, async (s) => {
      const { page } = s;
      await expect.poll(() => section(page, "Tool catalog").innerText()).toContain("No tools.");
      expect(await page.locator(".vantel-tier-chip").count()).toBe(0);
      expect(await page.getAttribute(".vantel-search-field input", "placeholder")).toBe("Search kestrane tools...");
      await rail(page, "routing").click();
      await page.waitForSelector(".vantel-tab-title:text('Routing')");
      await rail(page, "tools").click();
      await page.waitForSelector(".vantel-tab-title:text('Tools')");
      expect(await s.callsTo("ostrel_introspect")).toHaveLength(1);
    }));

  test("odd engine entries are taken as text and shown as text, never as markup", () =>
    withView(
      "tools",
      {
        ostrel_introspect: {
          value: {
            tools: ["stray", null, 7, [1], { name: 42, doc: null }, { name: "<b>bold</b>", doc: "**not** <img src=x onerror=\"window.__hit=1\">" }, { doc: { a: 1 } }],
            models: [{ name: "n", tier: 3, description: ["x"] }, "stray"],
            source: 9,
          },
        },
      },
      async (s) => {
        const { page } = s;
        await page.waitForSelector(".vantel-catalogue-card");
        expect(await sectionTitles(page)).toEqual(["Tool catalog (3)", "Live session (0)"]);
        expect(await texts(page, ".vantel-catalogue-name")).toEqual(["42", "<b>bold</b>", ""]);
        expect(await texts(page, ".vantel-catalogue-doc")).toEqual(["(no description)", '**not** <img src=x onerror="window.__hit=1">', '{"a":1}']);
        expect(await page.locator(".vantel-catalogue b, .vantel-catalogue img, .vantel-catalogue strong").count()).toBe(0);
        expect(await page.textContent(".vantel-tools-source")).toBe("9");
        await rail(page, "routing").click();
        await page.waitForSelector(".vantel-routing-table");
        expect(await sectionTitles(page)).toEqual(["3 (1)", "Admin"]);
        expect(await section(page, "3").locator("td").allInnerTexts()).toEqual(["n", '["x"]']);
        expect(await page.evaluate(() => (window as { __hit?: number }).__hit)).toBeUndefined();
      },
    ));

  test("shows the loading line and a disabled \"...\" while the first fetch runs", () =>
    withView("tools", { ostrel_introspect: { pending: true } }, async (s) => {
      const { page } = s;
      await expect.poll(() => section(page, "Tool catalog").innerText()).toContain("Loading tool catalog from kestrane venv...");
      const reload = page.locator(".vantel-search-row .vantel-btn-filled");
      expect(await reload.innerText()).toBe("...");
      expect(await reload.isDisabled()).toBe(true);
      await s.release("ostrel_introspect", { value: introspection() });
      await page.waitForSelector(".vantel-catalogue-card");
      expect(await reload.innerText()).toBe("Reload");
      expect(await reload.isDisabled()).toBe(false);
    }));
});

describe("Routing", () => {
  test("groups by tier order, filters into Results, shows provider and kind with the Admin flag", () =>
    withView("routing", {}, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-routing-table");
      expect(await page.textContent(".vantel-tab-subtitle")).toBe(
        "Kestrane model chain. The router picks one of these per chat based on the prompt signal; switch manually via the variant control in the conversation header.",
      );
      expect(await page.getByLabel("Filter models").getAttribute("placeholder")).toBe("Filter by name, tier, provider...");
      expect(await sectionTitles(page)).toEqual(["router (1)", "fast (1)", "(untagged) (1)", "experimental (1)", "Admin"]);
      const headers = () => page.$$eval(".vantel-routing-table thead tr", (rows) => rows.map((r) => [...r.children].map((th) => th.textContent)));
      expect(await headers()).toEqual(Array(4).fill(["Name", "Description"]));
      const untagged = section(page, "(untagged)");
      expect(await untagged.locator("td").allInnerTexts()).toEqual(["_error", "MODEL_CHAIN import failed: no module named config"]);
      expect(await section(page, "experimental").locator("td .vantel-routing-none").innerText()).toBe("—");

      await page.getByLabel("Filter models").fill("IMPORT FAILED");
      expect(await sectionTitles(page)).toEqual(["Results (1)", "Admin"]);
      await page.getByLabel("Filter models").fill("chat");
      expect(await sectionTitles(page)).toEqual(["Results (0)", "Admin"]);
      expect(await page.locator(".vantel-routing-table tbody tr").count()).toBe(0);
      expect(await page.locator(".vantel-routing-table th").count()).toBe(2);
      await page.getByLabel("Filter models").fill("L");
      expect(await section(page, "Results").locator(".vantel-variant-badge").allInnerTexts()).toEqual(["quick-7b", "router-small", "lab-x", "_error"]);

      await page.getByLabel("Show provider + kind columns").check();
      expect(await headers()).toEqual([["Name", "Description", "Provider", "Kind"]]);
      expect(await section(page, "Results").locator("tbody tr").last().locator("td").allInnerTexts()).toEqual(["_error", expect.any(String), "—", "—"]);
      await shot(page, "views-routing");

      // The same flag as the Settings view's checkbox, kept across the switch.
      await rail(page, "settings").click();
      const settingsBox = page.getByLabel("Show internal lane aliases");
      expect(await settingsBox.isChecked()).toBe(true);
      await settingsBox.uncheck();
      await rail(page, "routing").click();
      expect(await page.getByLabel("Show provider + kind columns").isChecked()).toBe(false);
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem("vantel.tabs")!).state.showInternal)).toBe(false);
    }));

  test("rows enter with delays of 10 ms each, none past 0.3 s", () =>
    withView(
      "routing",
      {
        ostrel_introspect: {
          value: introspection([], Array.from({ length: 40 }, (_, i) => ({ name: `m${i}`, tier: "fast", provider: "", description: "", kind: "" }))),
        },
      },
      async ({ page }) => {
        await page.waitForSelector(".vantel-routing-table tbody tr");
        const delays = await page.$$eval(".vantel-routing-table tbody tr", (rows) => rows.map((r) => (r as HTMLElement).style.animationDelay));
        expect(delays.slice(0, 3)).toEqual(["", "0.01s", "0.02s"]);
        expect(delays[29]).toBe("0.29s");
        expect(new Set(delays.slice(30))).toEqual(new Set(["0.3s"]));
        // Each row fades in from 2 px lower with the kit's smooth duration and snap easing.
        expect(
          await page.$eval(".vantel-routing-table tbody tr", (row) => {
            const name = getComputedStyle(row).animationName;
            const timing = (row as HTMLElement).style;
            const rules = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules]);
            const keyframes = rules.find((rule) => rule instanceof CSSKeyframesRule && rule.name === name) as CSSKeyframesRule;
            const from = keyframes.findRule("from")!.style;
            return [name, timing.animationDuration, timing.animationTimingFunction, from.opacity, from.transform];
          }),
        ).toEqual(["vantel-view-lift", "0.32s", "cubic-bezier(0.16, 1, 0.3, 1)", "0", "translateY(2px)"]);
      },
    ));

  test("the table's name badges hold their text inside them, and the HUD's variant badge keeps its own look once the view's styles load", () =>
    withPanels(async ({ page }) => {
        const badgeLook = (selector: string) =>
          page.$eval(selector, (el) => {
            const style = getComputedStyle(el);
            return { display: style.display, height: style.height, radius: style.borderRadius, padding: style.padding, fontSize: style.fontSize };
          });
        const hud = ".vantel-variant > .vantel-variant-badge";
        await page.waitForSelector(hud);
        const before = await badgeLook(hud);
        await rail(page, "routing").click();
        await page.waitForSelector(".vantel-routing-table .vantel-variant-badge");
        expect(await badgeLook(hud)).toEqual(before);
        // Every badge is tall enough for its line of text, so no name sits on the lower border.
        const fits = await page.$$eval(".vantel-routing-table .vantel-variant-badge", (els) =>
          els.map((el) => {
            const style = getComputedStyle(el);
            const inner = el.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
            return inner >= parseFloat(style.lineHeight);
          }),
        );
        expect(fits).toEqual([true, true, true, true]);
      }));

  test("says so while the chain loads, and when it comes back empty", () =>
    withView("routing", { ostrel_introspect: { pending: true } }, async (s) => {
      const { page } = s;
      const line = page.locator(".vantel-tab > .vantel-empty-line");
      await line.waitFor();
      expect(await line.innerText()).toBe("Loading model chain from kestrane venv...");
      expect(await sectionTitles(page)).toEqual(["Admin"]);
      await s.settle("ostrel_introspect", { value: introspection([], [], "/src") });
      await page.waitForSelector(".vantel-tab > .vantel-empty-line:text('No models in the chain.')");
      expect(await sectionTitles(page)).toEqual(["Admin"]);
      expect(await page.locator(".vantel-introspection-error").count()).toBe(0);
    }));

  test("a failed first introspection shows the error line above no tables", () =>
    withView("routing", { ostrel_introspect: { error: "engine program not found" } }, async ({ page }) => {
      await page.waitForSelector(".vantel-introspection-error");
      expect(await page.textContent(".vantel-introspection-error")).toBe("Introspection failed: engine program not found");
      expect(await sectionTitles(page)).toEqual(["Admin"]);
      // The error line alone: neither the loading line nor the empty one.
      expect(await page.locator(".vantel-tab > .vantel-empty-line").count()).toBe(0);
      expect(await page.locator(".vantel-routing-table").count()).toBe(0);
    }));

  test("a failed Reload shows the error line and keeps the tables", () =>
    withView("routing", {}, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-routing-table");
      await s.setAnswer("ostrel_introspect", { error: "introspect failed: Traceback" });
      await page.getByRole("button", { name: "Reload" }).click();
      await page.waitForSelector(".vantel-introspection-error");
      expect(await page.textContent(".vantel-introspection-error")).toBe("Introspection failed: introspect failed: Traceback");
      expect(await page.locator(".vantel-routing-table").count()).toBe(4);
    }));
});
