// The Browser panel on the built page with the fake bridge: hand-offs to the
// one standalone window, the bookmarks bar, Link into chat and the tool bar.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, ORIGIN, shot, type PageSession } from "../harness";
import { envelope, panelTypes, toastKinds, toasts, withPage, workspace } from "./support";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const browserAt = (url?: string, tab = "browser") =>
  workspace(tab, [{ id: "browser-1-1", type: "browser", ...(url === undefined ? {} : { payload: { url } }) }]);

const handoffs = async (s: PageSession) => (await s.callsTo("open_external_webview")).map((c) => c.args);
const line = (page: Page) => page.textContent(".vantel-browser-card-line");
const tool = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const opened = (page: Page) => page.waitForSelector('.vantel-browser[data-handoff="opened"]');

async function goTo(page: Page, text: string) {
  await page.getByLabel("Address").fill(text);
  await page.getByLabel("Address").press("Enter");
}

describe("the Browser hands off", () => {
  test("its address on mount, at each new address and on Reload, toasting only when asked", () =>
    withPage(browser, { storage: browserAt("  example.org/docs ") }, async (s) => {
      const { page } = s;
      await opened(page);
      expect(await line(page)).toBe("Standalone window opened. Continue there, or use Open in window again.");
      expect(await page.textContent(".vantel-browser-card-title")).toBe("Browsing example.org in a standalone window.");
      expect(await page.textContent(".vantel-browser-status")).toBe("window mode · example.org");
      expect(await handoffs(s)).toEqual([{ url: "https://example.org/docs", title: "example.org", reuseLabel: "vantel-browser" }]);
      expect(await tool(page, "Back").isDisabled()).toBe(true);

      await goTo(page, "localhost:5173/app");
      await expect.poll(() => handoffs(s).then((h) => h.length)).toBe(2);
      expect((await handoffs(s))[1]).toEqual({ url: "http://localhost:5173/app", title: "localhost:5173", reuseLabel: "vantel-browser" });
      // The current address again opens nothing; Reload opens it once more.
      await goTo(page, "localhost:5173/app");
      await tool(page, "Reload").click();
      await expect.poll(() => handoffs(s).then((h) => h.length)).toBe(3);
      await tool(page, "Back").click();
      await expect.poll(() => handoffs(s).then((h) => h.map((a) => (a as { url: string }).url))).toEqual([
        "https://example.org/docs", "http://localhost:5173/app", "http://localhost:5173/app", "https://example.org/docs",
      ]);
      expect(await page.getByLabel("Address").inputValue()).toBe("https://example.org/docs");
      expect(await tool(page, "Forward").isDisabled()).toBe(false);
      expect(await toasts(page)).toEqual([]);

      await page.getByRole("button", { name: "Open in window", exact: true }).click();
      await expect.poll(() => toasts(page)).toEqual(["Opened example.org in window"]);
      expect(await toastKinds(page)).toEqual(["success"]);
      await tool(page, "Open in standalone window").click();
      await expect.poll(() => handoffs(s).then((h) => h.length)).toBe(6);
      await shot(page, "browser-opened");
    }));

  test("shows each hand-off state and the failure toast", () =>
    withPage(browser, { storage: browserAt(), answers: { open_external_webview: { pending: true } } }, async (s) => {
      const { page } = s;
      await expect.poll(() => line(page)).toBe("Opening a standalone Vantel window now…");
      // Without an address of its own the panel starts at the farm's site on
      // this machine, never at an outside one.
      expect((await handoffs(s))[0]).toEqual({ url: "http://127.0.0.1:9410/", title: "127.0.0.1:9410", reuseLabel: "vantel-browser" });
      expect(await page.textContent(".vantel-browser-card-title")).toBe("Browsing 127.0.0.1:9410 in a standalone window.");
      await s.settle("open_external_webview", { error: "window build: no display" });
      await expect.poll(() => line(page)).toBe("Auto-handoff failed. Use the actions below.");
      expect(await toasts(page)).toEqual(["Window failed: window build: no display"]);
      expect(await toastKinds(page)).toEqual(["error"]);
      await shot(page, "browser-failed");
    }));

  test("never gives a stored non-web address to the window", () =>
    withPage(browser, { storage: browserAt("javascript:alert(1)") }, async (s) => {
      await opened(s.page);
      expect(await handoffs(s)).toEqual([
        { url: "https://duckduckgo.com/?q=javascript%3Aalert(1)", title: "duckduckgo.com", reuseLabel: "vantel-browser" },
      ]);
    }));
});

describe("the bookmarks bar", () => {
  const chips = (page: Page) =>
    page.$$eval(".vantel-browser-bookmarks > *", (els) =>
      els.map((el) => (el.classList.contains("vantel-browser-bookmark-sep") ? "·" : el.querySelector(".vantel-browser-bookmark-open")?.textContent)),
    );

  test("bookmarks by exact url, opens a bookmark, removes one on hover without opening it", () =>
    withPage(browser, { storage: browserAt("https://example.org/") }, async (s) => {
      const { page } = s;
      await opened(page);
      await expect.poll(() => chips(page)).toEqual(["DuckDuckGo", "Wikipedia", "MDN Web Docs"]);
      await tool(page, "Bookmark this page").click();
      await tool(page, "Bookmark this page").click();
      await expect.poll(() => toasts(page)).toEqual(["Bookmarked example.org", "Already bookmarked"]);
      expect(await toastKinds(page)).toEqual(["success", "info"]);
      await expect.poll(() => chips(page)).toEqual(["DuckDuckGo", "Wikipedia", "MDN Web Docs", "·", "example.org"]);
      expect(await page.getAttribute('.vantel-browser-bookmark-site [title="https://example.org/"]', "title")).toBe("https://example.org/");
      // A trailing slash less is another address.
      await goTo(page, "https://example.org");
      await tool(page, "Bookmark this page").click();
      await expect.poll(() => chips(page)).toEqual(["DuckDuckGo", "Wikipedia", "MDN Web Docs", "·", "example.org", "example.org"]);

      await page.getByRole("button", { name: "Wikipedia", exact: true }).click();
      await expect.poll(() => handoffs(s).then((h) => (h.at(-1) as { url: string }).url)).toBe("https://en.wikipedia.org/");
      const before = (await handoffs(s)).length;

      const remove = page.getByRole("button", { name: "Remove DuckDuckGo", exact: true });
      expect(await remove.isVisible()).toBe(false);
      await page.getByRole("button", { name: "DuckDuckGo", exact: true }).hover();
      await expect.poll(() => remove.isVisible()).toBe(true);
      await shot(page, "browser-bookmark-hover");
      await remove.click();
      await expect.poll(() => toasts(page).then((t) => t.at(-1))).toBe("Removed DuckDuckGo");
      expect((await toastKinds(page)).at(-1)).toBe("info");
      await expect.poll(() => chips(page)).toEqual(["Wikipedia", "MDN Web Docs", "·", "example.org", "example.org"]);
      expect((await handoffs(s)).length).toBe(before);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("vantel.bookmarks") ?? "null"));
      expect(stored.state.items.map((b: { id: string }) => b.id)[0]).toBe("bm-wikipedia");

      // The remove button shows for keyboard focus too.
      await page.mouse.move(0, 0);
      await page.getByRole("button", { name: "Remove Wikipedia", exact: true }).focus();
      await expect.poll(() => page.getByRole("button", { name: "Remove Wikipedia", exact: true }).isVisible()).toBe(true);
    }));

  // Many bookmarks: a wide window keeps them on one line that scrolls
  // sideways with no scroll bar; a narrow one wraps them instead.
  const many = Array.from({ length: 14 }, (_, i) => ({ id: `bm-${i}`, title: `Bookmark number ${i}`, url: `https://site${i}.example.org/`, kind: "site" }));
  const barLayout = (page: Page) =>
    page.$eval(".vantel-browser-bookmarks", (bar: HTMLElement) => {
      const rows = new Set([...bar.querySelectorAll(".vantel-browser-bookmark")].map((chip) => Math.round(chip.getBoundingClientRect().top)));
      const style = getComputedStyle(bar);
      const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
      bar.scrollLeft = 120;
      return { rows: rows.size, overflows: bar.scrollWidth > bar.clientWidth, scrollBar: bar.offsetHeight - bar.clientHeight - borders, scrolled: bar.scrollLeft };
    });

  test.each([
    ["a wide window keeps them on one line that scrolls sideways", 1400, true],
    ["a narrow window wraps them onto several lines", 1000, false],
  ])("%s", (_label, width, oneLine) =>
    withPage(
      browser,
      { storage: { ...browserAt("https://example.org/"), "vantel.bookmarks": envelope({ items: many }) }, viewport: { width, height: 800 } },
      async (s) => {
        await opened(s.page);
        await expect.poll(() => s.page.locator(".vantel-browser-bookmark").count()).toBe(many.length);
        const layout = await barLayout(s.page);
        expect(layout.scrollBar).toBe(0);
        expect(layout.rows === 1).toBe(oneLine);
        expect(layout.overflows).toBe(oneLine);
        expect(layout.scrolled > 0).toBe(oneLine);
        await shot(s.page, `browser-bookmarks-${width}`);
      },
    ));
});

describe("Link this page into chat", () => {
  test.each([
    ["from the Browser tab", "browser"],
    ["from the conversation tab with no conversation panel open", "conversation"],
  ])("%s opens the conversation panel with the link attached", (_label, tab) =>
    withPage(browser, { storage: browserAt("https://docs.example.org/guide", tab) }, async (s) => {
      const { page } = s;
      await opened(page);
      if (tab === "conversation") {
        // The start rule opened a conversation panel; the operator closes it.
        await page.locator('[data-panel-type="ai"] [aria-label="Close panel"]').click();
      }
      expect(await panelTypes(page)).toEqual(["browser*"]);
      await tool(page, "Link this page into chat context").click();
      await expect.poll(() => toasts(page)).toEqual(["Linked docs.example.org into chat"]);
      expect(await toastKinds(page)).toEqual(["success"]);
      expect(await page.getAttribute(".vantel-rail-btn[aria-current='page']", "data-tab")).toBe("conversation");
      await expect.poll(() => panelTypes(page)).toEqual(["browser", "ai*"]);
      // The workspace keeps panel bodies mounted when the layout changes
      // shape, so the Browser beside the new panel opens no window again.
      await page.waitForTimeout(300);
      expect((await handoffs(s)).length).toBe(1);
      const content = "URL: https://docs.example.org/guide\nNote: page contents not extracted — operator linked it for reference.";
      const chip = page.locator('.vantel-composer-chips [data-kind="snippet"]');
      await expect.poll(() => chip.getAttribute("title")).toBe("web · docs.example.org");
      expect(await chip.locator(".vantel-chip-label").textContent()).toBe(`snippet · ${content.length}b`);
      await shot(page, `browser-linked-${tab}`);
    }));
});

describe("the tool bar", () => {
  test("copies the address and reports a failed system browser", () =>
    withPage(
      browser,
      { storage: browserAt("https://example.org/a b"), answers: { "shell.opener.open_url": { error: "no browser found" } } },
      async (s) => {
        const { page } = s;
        await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
        await opened(page);
        await page.getByRole("button", { name: "Copy URL", exact: true }).click();
        await expect.poll(() => toasts(page)).toEqual(["Copied URL"]);
        expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("https://example.org/a b");
        await page.locator(".vantel-browser-card").getByRole("button", { name: "Open in system browser" }).click();
        await expect.poll(() => toasts(page).then((t) => t.at(-1))).toBe("Open failed: no browser found");
        expect(await toastKinds(page)).toEqual(["success", "error"]);
        expect((await s.callsTo("shell.opener.open_url")).map((c) => c.args)).toEqual([{ url: "https://example.org/a b" }]);

        // A clipboard that refuses the text.
        await page.evaluate(() => {
          navigator.clipboard.writeText = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
        });
        await page.getByRole("button", { name: "Copy URL", exact: true }).click();
        await expect.poll(() => toasts(page).then((t) => t.at(-1))).toBe("Copy failed: Write permission denied.");
        expect((await toastKinds(page)).at(-1)).toBe("error");
      },
    ));

  test("keeps its header one line high in a narrow panel, the host cut with an ellipsis", () =>
    withPage(
      browser,
      {
        storage: workspace("browser", [
          { id: "browser-1-1", type: "browser", payload: { url: "https://docs.example.org/guide" } },
          { id: "ai-default", type: "ai" },
          { id: "code-1-1", type: "code" },
        ]),
      },
      async (s) => {
        const { page } = s;
        await opened(page);
        const header = await page.$eval(".vantel-browser-header", (el) => {
          // One rectangle per line the text takes.
          const lines = (node: Element) => {
            const range = document.createRange();
            range.selectNodeContents(node);
            return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
          };
          const status = el.querySelector<HTMLElement>(".vantel-browser-status")!;
          return {
            width: el.getBoundingClientRect().width,
            height: el.getBoundingClientRect().height,
            eyebrowLines: lines(el.querySelector(".vantel-eyebrow-text")!),
            statusLines: lines(status),
            statusCut: status.scrollWidth > status.clientWidth,
          };
        });
        expect(header.width).toBeLessThan(400);
        expect(header.height).toBe(32);
        expect(header.eyebrowLines).toBe(1);
        expect(header.statusLines).toBe(1);
        expect(header.statusCut).toBe(true);
        await shot(page, "browser-narrow-panel");
      },
    ));

  test("wraps in a narrow window, the address on a line of its own", () =>
    withPage(browser, { storage: browserAt("https://example.org/"), viewport: { width: 1000, height: 760 } }, async (s) => {
      const { page } = s;
      await opened(page);
      const box = async (selector: string) => (await page.locator(selector).first().boundingBox())!;
      const address = await box(".vantel-browser-address");
      const bar = await box(".vantel-browser-toolbar");
      const buttons = await box(".vantel-browser-tools");
      expect(address.y).toBeGreaterThanOrEqual(buttons.y + buttons.height);
      expect(address.width).toBeGreaterThan(bar.width - 40);
      await shot(page, "browser-narrow");
    }));
});
