// The Memory, Datasets and Settings views in headless Chromium with the fake
// bridge: their figures and lists from canned records, the storage line, and
// the settings' round trips through the native commands and local storage.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, shot, type AnswerTable, type PageOptions, type PageSession } from "../harness";
import { conversation, DAY, envelope, openView, rail, section, sectionTitles, viewAnswers } from "./fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withView(
  tab: string,
  list: unknown[],
  extra: AnswerTable,
  body: (s: PageSession) => Promise<void>,
  options: Omit<PageOptions, "answers"> = {},
) {
  const session = await openView(browser, tab, viewAnswers(list, extra), options);
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const tiles = (page: Page) =>
  page.$$eval(".vantel-stat", (els) => els.map((el) => `${el.querySelector(".vantel-stat-value")!.textContent} ${el.querySelector(".vantel-stat-label")!.textContent}`));
const storedField = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);
const toastTexts = (page: Page) => page.locator(".vantel-toast-message").allTextContents();

const now = Date.now();
const LIST = [
  conversation("conv_a", { title: "Pinned plan", pinned: true, turn_count: 1, preview: "abcd", created_at: now - 3.2 * DAY, updated_at: now - 2 * 3_600_000 }),
  conversation("conv_b", { title: "Second", turn_count: 0, preview: null, updated_at: now - 5 * 60_000 }),
  conversation("conv_c", { title: "Third", turn_count: 1200, preview: "xy", created_at: 0, updated_at: now - 3 * DAY }),
  ...Array.from({ length: 4 }, (_, i) => conversation(`conv_more${i}`, { title: `More ${i}`, turn_count: 2, updated_at: now - (10 + i) * DAY })),
];

const pinnedFile = (name: string, path: string) => ({ id: `file_${name}`, kind: "file", display: name, path, content: "x", bytes: 1, pinned: true });
const recent = Array.from({ length: 20 }, (_, i) => ({ path: `Projects/app/src/file${i}.ts`, ts: now - i * 60_000 }));
const contextStorage = {
  "vantel.chatcontext": envelope({
    pinned: [pinnedFile("notes.md", "Projects/app/docs/notes.md"), pinnedFile("main.rs", "Projects/engine/src/main.rs")],
    recentFiles: recent,
  }),
};

describe("Memory", () => {
  test("shows the tiles, pinned attachments with their filter, ten recent files of twenty, touches and recent conversations, following the stores live", () =>
    withView(
      "memory",
      LIST,
      {},
      async (s) => {
        const { page } = s;
        await page.waitForSelector(".vantel-record");
        expect(await sectionTitles(page)).toEqual([
          "Conversation history",
          "Pinned attachments (2)",
          "Recently opened files (20)",
          "Kestrane memory",
          "Recent conversations",
        ]);
        await expect.poll(() => tiles(page)).toEqual(["7 conversations", "1 pinned", "1,209 turns persisted", "0 turns this session"]);

        const pinned = section(page, "Pinned attachments");
        expect(await pinned.locator(".vantel-record-name").allTextContents()).toEqual(["notes.md", "main.rs"]);
        expect(await pinned.locator(".vantel-record-detail").allTextContents()).toEqual(["Projects/app/docs/notes.md", "Projects/engine/src/main.rs"]);
        await page.getByLabel("Filter pinned attachments").fill("ENGINE/src");
        expect(await pinned.locator(".vantel-record-name").allTextContents()).toEqual(["main.rs"]);
        await page.getByLabel("Filter pinned attachments").fill("nothing of the sort");
        expect(await pinned.innerText()).toContain(
          "No pinned attachments. Pin a file from the chat input's attachment picker (@) to keep it riding every send across this session.",
        );
        expect(await pinned.locator(".vantel-record").count()).toBe(0);

        const files = section(page, "Recently opened files");
        expect(await files.locator(".vantel-record").count()).toBe(10);
        expect(await files.locator(".vantel-record-title").first().textContent()).toBe("file0.ts");
        expect(await files.locator(".vantel-record-detail").allTextContents()).toEqual(
          recent.slice(0, 10).map((f, i) => `${f.path}· ${i === 0 ? "just now" : `${i}m ago`}`),
        );
        expect(await files.locator(".vantel-record-age").first().evaluate((el) => [getComputedStyle(el).marginLeft, getComputedStyle(el).opacity])).toEqual([
          "8px",
          "0.5",
        ]);

        const memory = section(page, "Kestrane memory");
        expect(await memory.innerText()).toContain("Not yet connected. The headless CLI does not currently emit memory.touch events.");
        await s.emit("vrem://event", { type: "memory.touch", action: "read", memory_id: "mem-1" });
        await s.emit("vrem://event", { type: "memory.touch", action: "write", memory_id: 7 });
        await expect.poll(() => memory.locator(".vantel-touch").count()).toBe(2);
        expect(await memory.locator(".vantel-touch-action").allTextContents()).toEqual(["READ", "WRITE"]);
        expect(await memory.locator(".vantel-touch-id").allTextContents()).toEqual(["mem-1", "7"]);
        expect(await memory.locator(".vantel-touch").evaluateAll((els) => els.map((el) => getComputedStyle(el).borderLeftColor))).toEqual([
          "rgba(102, 187, 106, 0.5)",
          "rgb(181, 138, 51)",
        ]);

        const conversations = section(page, "Recent conversations");
        expect(await conversations.locator(".vantel-record").evaluateAll((els) => els.map((el) => (el as HTMLElement).innerText.replace("\n", " | ")))).toEqual([
          "★ Pinned plan | 1 turn · 2h ago",
          "Second | 0 turns · 5m ago",
          "Third | 1200 turns · 3d ago",
          "More 0 | 2 turns · 10d ago",
          "More 1 | 2 turns · 11d ago",
        ]);
        await shot(page, "views-memory");

        // Counts follow the stores live: unpinning the active conversation from the keyboard changes the tile and the star at once.
        await page.keyboard.press("Control+Shift+P");
        await expect.poll(() => tiles(page)).toEqual(["7 conversations", "0 pinned", "1,209 turns persisted", "0 turns this session"]);
        expect(await conversations.locator(".vantel-record-title").first().textContent()).toBe("Pinned plan");
        expect((await s.callsTo("db_set_pinned")).map((c) => c.args)).toEqual([{ id: "conv_a", pinned: false }]);
      },
      { storage: contextStorage },
    ));

  test("with nothing kept shows the empty texts and leaves out the recent sections", () =>
    withView("memory", [], {}, async ({ page }) => {
      // The list makes its first conversation; only the two optional sections stay away while nothing else is there.
      await page.waitForSelector(".vantel-stat");
      expect(await section(page, "Pinned attachments (0)").innerText()).toContain("No pinned attachments.");
      expect(await section(page, "Recently opened files").count()).toBe(0);
    }));
});

describe("Datasets", () => {
  test("shows the corpus figures, the store's path under the data folder and the bookmarks", () =>
    withView(
      "datasets",
      LIST,
      {},
      async ({ page }) => {
        await page.waitForSelector(".vantel-stat");
        expect(await sectionTitles(page)).toEqual(["Local conversation corpus", "Pinned references", "Kestrane training corpus"]);
        // 4 x 1 + 2 x 1200 characters, 3 whole days back to conv_a (conv_c has no creation time).
        await expect.poll(() => tiles(page)).toEqual(["7 conversations", "1,209 total turns", "2,404 chars (preview-derived)", "3 days of history"]);
        await expect
          .poll(() => section(page, "Local conversation corpus").locator(".vantel-view-note").textContent())
          .toBe("Persisted in SQLite at ~/.local/share/com.draxe.vantel/vantel.db. Full-text searchable via the command palette (Ctrl+K).");
        const references = section(page, "Pinned references").locator(".vantel-reference");
        expect(await references.evaluateAll((els) => els.map((el) => [...el.children].map((c) => c.textContent)))).toEqual([
          ["Wikipedia", "en.wikipedia.org"],
          ["Local docs", "not a url"],
        ]);
        expect(await section(page, "Kestrane training corpus").innerText()).toContain(
          "Until then this surface stays empty rather than showing placeholder numbers.",
        );
        await shot(page, "views-datasets");
      },
      {
        storage: {
          "vantel.bookmarks": envelope({
            items: [
              { id: "bm-1", title: "Wikipedia", url: "https://en.wikipedia.org/wiki/X", kind: "internal" },
              { id: "bm-2", title: "Local docs", url: "not a url", kind: "site" },
            ],
          }),
        },
      },
    ));

  test.each([
    ["a data folder outside the home folder", { value: "/srv/vantel/data" }, "/srv/vantel/data/vantel.db"],
    ["the data folder operation unavailable", { error: "unknown operation shell.path.app_data_dir" }, "~/.local/share/com.draxe.vantel/vantel.db"],
  ])("with %s names the store as %j; no conversations give 0 days and no bookmarks their line", (_label, answer, path) =>
    withView(
      "datasets",
      [],
      { "shell.path.app_data_dir": answer, db_create_conversation: { error: "db: read-only" } },
      async (s) => {
        const { page } = s;
        await expect.poll(() => s.callsTo("shell.path.app_data_dir").then((c) => c.length)).toBe(1);
        await expect.poll(() => page.textContent(".vantel-storage-path")).toBe(path);
        await expect.poll(() => tiles(page)).toEqual(["0 conversations", "0 total turns", "0 chars (preview-derived)", "0 days of history"]);
        expect(await section(page, "Pinned references").innerText()).toContain("No bookmarks.");
      },
      { storage: { "vantel.bookmarks": envelope({ items: [] }) } },
    ),
  );
});

describe("Settings", () => {
  test("the engine URL comes from the native side and is saved exactly as typed; a rejected save shows nothing", () =>
    withView("settings", [], { get_engine_url: { value: "ws://10.0.0.5:9400" } }, async (s) => {
      const { page } = s;
      const field = page.getByLabel("WebSocket URL");
      await expect.poll(() => field.inputValue()).toBe("ws://10.0.0.5:9400");
      expect(await field.getAttribute("placeholder")).toBe("ws://127.0.0.1:9400");
      expect(await section(page, "Engine connection").locator(".vantel-engine-status").textContent()).toBe("Not connected");
      await field.fill("  ws://engine.local:9500/x  ");
      const save = section(page, "Engine connection").getByRole("button");
      await save.click();
      await expect.poll(() => save.textContent()).toBe("Saved");
      expect((await s.callsTo("set_engine_url")).map((c) => c.args)).toEqual([{ url: "  ws://engine.local:9500/x  " }]);
      await expect.poll(() => save.textContent(), { timeout: 4000 }).toBe("Save");

      await s.setAnswer("set_engine_url", { error: "bad url" });
      await save.click();
      await expect.poll(() => s.callsTo("set_engine_url").then((c) => c.length)).toBe(2);
      await page.waitForTimeout(100);
      expect(await save.textContent()).toBe("Save");
      expect(await toastTexts(page)).toEqual([]);

      await s.emit("engine://connected", true);
      await expect.poll(() => section(page, "Engine connection").locator(".vantel-engine-status").textContent()).toBe("Connected");
    }));

  test("a rejected engine URL read leaves the default", () =>
    withView("settings", [], { get_engine_url: { error: "engine: lock" } }, async ({ page }) => {
      await page.waitForSelector(".vantel-about");
      expect(await page.getByLabel("WebSocket URL").inputValue()).toBe("ws://127.0.0.1:9400");
    }));

  test("the farm fields save unchanged, the token stays masked and Import from Console fills it without saving", () =>
    withView(
      "settings",
      [],
      { read_console_token: { value: "console-secret-77" } },
      async (s) => {
        const { page } = s;
        const base = page.getByLabel("Farm base URL");
        const token = page.getByLabel("Sync token");
        expect(await base.inputValue()).toBe("https://farm.example.org");
        expect(await base.getAttribute("placeholder")).toBe("http://127.0.0.1:9410");
        expect(await token.inputValue()).toBe("old-token");
        expect(await token.getAttribute("type")).toBe("password");
        expect(await token.getAttribute("placeholder")).toBe("DRAXE_FARM_SYNC_TOKEN");
        const importButton = page.getByRole("button", { name: "Import from Console" });
        expect(await importButton.getAttribute("title")).toBe("Import token from old Draxe Console");
        await importButton.click();
        await expect.poll(() => token.inputValue()).toBe("console-secret-77");
        expect(await storedField(page, "draxe-farm-token")).toBe("old-token");
        expect(await page.locator("body").innerText()).not.toContain("console-secret-77");

        // An empty answer changes nothing, and neither does a rejection, whose text is shown nowhere.
        await token.fill("typed");
        await s.setAnswer("read_console_token", { value: "" });
        await importButton.click();
        await expect.poll(() => s.callsTo("read_console_token").then((c) => c.length)).toBe(2);
        expect(await token.inputValue()).toBe("typed");
        await s.setAnswer("read_console_token", { error: "console settings: token console-secret-77 unreadable" });
        await importButton.click();
        await expect.poll(() => s.callsTo("read_console_token").then((c) => c.length)).toBe(3);
        await page.waitForTimeout(100);
        expect(await token.inputValue()).toBe("typed");
        expect(await toastTexts(page)).toEqual([]);
        expect(await page.locator("body").innerText()).not.toContain("console-secret-77");

        await base.fill("");
        const save = section(page, "Farm dashboard").getByRole("button", { name: "Save" });
        await save.click();
        expect(await section(page, "Farm dashboard").locator(".vantel-btn-filled").textContent()).toBe("Saved");
        expect(await storedField(page, "draxe-farm-url")).toBe("");
        expect(await storedField(page, "draxe-farm-token")).toBe("typed");
        expect(await toastTexts(page)).toEqual([]);
      },
      { storage: { "draxe-farm-url": "https://farm.example.org", "draxe-farm-token": "old-token" } },
    ));

  test("the system instruction: Save while changed, blank-only stored as typed and reported cleared, Clear, and the state line", () =>
    withView(
      "settings",
      [],
      {},
      async ({ page }) => {
        const area = page.getByLabel("System instruction");
        const row = section(page, "System instruction").locator(".vantel-field-row");
        const save = row.locator(".vantel-btn-filled");
        expect(await area.inputValue()).toBe("Be terse.");
        expect(await save.textContent()).toBe("Saved");
        expect(await save.isDisabled()).toBe(true);
        expect(await row.locator(".vantel-instruction-state").textContent()).toBe("Active · 9 chars");

        await area.fill("  Cite paths.  ");
        expect(await save.textContent()).toBe("Save");
        await save.click();
        expect(await save.textContent()).toBe("Saved");
        expect(await row.locator(".vantel-instruction-state").textContent()).toBe("Active · 11 chars");
        expect(JSON.parse((await storedField(page, "vantel.preferences"))!).state.systemPrompt).toBe("  Cite paths.  ");

        await area.fill("   ");
        await save.click();
        expect(JSON.parse((await storedField(page, "vantel.preferences"))!).state.systemPrompt).toBe("   ");
        expect(await row.locator(".vantel-instruction-state").textContent()).toBe("Inactive");
        // A stored instruction of blanks is not empty: Clear still offers to remove it.
        const clear = row.getByRole("button", { name: "Clear" });
        expect(await clear.getAttribute("title")).toBe("Remove the persistent instruction entirely");
        await clear.click();
        expect(await area.inputValue()).toBe("");
        expect(await row.getByRole("button", { name: "Clear" }).count()).toBe(0);
        expect(JSON.parse((await storedField(page, "vantel.preferences"))!).state.systemPrompt).toBe("");
        expect(await toastTexts(page)).toEqual(["System instruction saved", "System instruction cleared", "System instruction cleared"]);
        expect(await page.locator(".vantel-toast").evaluateAll((els) => els.map((el) => el.className))).toEqual([
          expect.stringContaining("vantel-toast-success"),
          expect.stringContaining("vantel-toast-success"),
          expect.stringContaining("vantel-toast-info"),
        ]);
      },
      { storage: { "vantel.preferences": envelope({ variantOverride: null, codeRoot: "Projects", systemPrompt: "Be terse." }) } },
    ));

  test("the display flag, the About card, farm drafts dropped and the instruction's kept on leaving the view", () =>
    withView("settings", [], {}, async ({ page }) => {
      const about = page.locator(".vantel-about");
      await about.waitFor();
      expect(await about.getByRole("img", { name: "DraxeLM assistant" }).getAttribute("src")).toBe("./brand/assistant-avatar.png");
      expect(await about.locator(".vantel-about-name").textContent()).toBe("Draxe Vantel");
      expect(await about.locator(".vantel-about-version").textContent()).toBe("v0.9.12");
      expect(await about.innerText()).toContain("The operator surface for the Ostrel platform. Intelligence that grows.");
      expect(await page.locator(".vantel-about-row").evaluate((el) => getComputedStyle(el).flexDirection)).toBe("row");
      await page.setViewportSize({ width: 800, height: 800 });
      await expect.poll(() => page.locator(".vantel-about-row").evaluate((el) => getComputedStyle(el).flexDirection)).toBe("column");
      await page.setViewportSize({ width: 1200, height: 800 });
      await shot(page, "views-settings");

      const box = page.getByLabel("Show internal lane aliases");
      expect(await box.isChecked()).toBe(false);
      await box.check();
      await rail(page, "model").click();
      await page.waitForSelector(".vantel-roster-alias");

      await rail(page, "settings").click();
      await page.getByLabel("Farm base URL").fill("https://draft.example.org");
      await rail(page, "datasets").click();
      await rail(page, "settings").click();
      expect(await page.getByLabel("Farm base URL").inputValue()).toBe("http://127.0.0.1:9410");

      // The instruction typed and not saved is kept, marked, also in the
      // stored preferences that a restart reads, until it is discarded.
      const row = section(page, "System instruction").locator(".vantel-field-row");
      await page.getByLabel("System instruction").fill("Answer in haiku.");
      await rail(page, "datasets").click();
      await rail(page, "settings").click();
      expect(await page.getByLabel("System instruction").inputValue()).toBe("Answer in haiku.");
      expect(await row.locator(".vantel-instruction-unsaved").textContent()).toBe("Unsaved edit");
      expect(await row.locator(".vantel-btn-filled").textContent()).toBe("Save");
      expect(await storedField(page, "vantel.preferences")).toBeNull();
      expect(JSON.parse((await storedField(page, "vantel.drafts"))!).state.instruction).toBe("Answer in haiku.");
      await row.getByRole("button", { name: "Discard" }).click();
      expect(await page.getByLabel("System instruction").inputValue()).toBe("");
      expect(await row.locator(".vantel-instruction-unsaved").count()).toBe(0);
      expect(JSON.parse((await storedField(page, "vantel.drafts"))!).state.instruction).toBeNull();
    }));
});

describe("entrances", () => {
  // Records every animation the page hands to the browser and the inline style
  // each animated element is inserted with, before any frame has run.
  const record = (page: Page) =>
    page.evaluate(() => {
      const seen = window as unknown as { __animations: unknown[]; __inserted: unknown[] };
      seen.__animations = [];
      seen.__inserted = [];
      const animate = Element.prototype.animate;
      Element.prototype.animate = function (keyframes, options) {
        const timing = typeof options === "object" ? options : {};
        seen.__animations.push({
          element: this.classList[0],
          properties: Object.keys(keyframes ?? {}),
          duration: timing.duration,
          easing: timing.easing,
          // The library writes a delay of zero as -0; the sum reads it as the plain 0.
          delay: (timing.delay ?? 0) + 0,
        });
        return animate.call(this, keyframes, options);
      };
      const animated = ".vantel-stat, .vantel-touch, .vantel-about";
      new MutationObserver((mutations) => {
        for (const mutation of mutations)
          for (const node of mutation.addedNodes) {
            if (!(node instanceof HTMLElement)) continue;
            for (const el of [node, ...node.querySelectorAll<HTMLElement>(animated)])
              if (el.matches(animated)) seen.__inserted.push({
                  element: el.classList[0],
                  // The animation library may already have stepped to a hair above 0.
                  faded: Number(el.style.opacity) < 0.01,
                  transform: el.style.transform,
                });
          }
      }).observe(document.body, { childList: true, subtree: true });
    });
  const taken = (page: Page, element: string) =>
    page.evaluate(
      (name) => {
        const seen = window as unknown as {
          __animations: { element: string; properties: string[]; duration: number; easing: string; delay: number }[];
          __inserted: { element: string; faded: boolean; transform: string }[];
        };
        return { animations: seen.__animations.filter((a) => a.element === name), inserted: seen.__inserted.filter((a) => a.element === name) };
      },
      element,
    );
  const SNAP = "cubic-bezier(0.16, 1, 0.3, 1)";

  test("tiles grow from 95 % one after another, touches slide in from 8 px left and the About card fades in, all smooth and snapping", () =>
    withView(
      "model",
      LIST,
      {},
      async (s) => {
        const { page } = s;
        await record(page);
        await rail(page, "memory").click();
        await page.waitForSelector(".vantel-stat");
        await s.emit("vrem://event", { type: "memory.touch", action: "read", memory_id: "mem-1" });
        await page.waitForSelector(".vantel-touch");

        const tiles = await taken(page, "vantel-stat");
        expect(tiles.inserted).toEqual(Array(4).fill({ element: "vantel-stat", faded: true, transform: "scale(0.95)" }));
        expect(tiles.animations.map((a) => ({ ...a, delay: Math.round(a.delay) }))).toEqual(
          [0, 50, 100, 150].map((delay) => ({ element: "vantel-stat", properties: ["opacity"], duration: 320, easing: SNAP, delay })),
        );
        const touches = await taken(page, "vantel-touch");
        expect(touches.inserted).toEqual([{ element: "vantel-touch", faded: true, transform: "translateX(-8px)" }]);
        expect(touches.animations).toEqual([{ element: "vantel-touch", properties: ["opacity"], duration: 320, easing: SNAP, delay: 0 }]);
        // Once entered, nothing is left shrunk, shifted or faded.
        await expect
          .poll(() => page.$$eval(".vantel-stat, .vantel-touch", (els) => els.map((el) => `${getComputedStyle(el).opacity} ${getComputedStyle(el).transform}`)))
          .toEqual(Array(5).fill("1 none"));

        await rail(page, "settings").click();
        await page.waitForSelector(".vantel-about");
        const about = await taken(page, "vantel-about");
        expect(about.inserted).toEqual([{ element: "vantel-about", faded: true, transform: "" }]);
        expect(about.animations).toEqual([{ element: "vantel-about", properties: ["opacity"], duration: 320, easing: SNAP, delay: 0 }]);
      },
      { reducedMotion: "no-preference" },
    ));
});
