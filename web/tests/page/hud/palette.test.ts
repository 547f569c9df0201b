// The command palette, the shortcut help and the global key map on the whole
// page with the fake bridge.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launch, shot, type PageSession } from "../harness";
import { activeTab, openShell, paletteRows, selectedPlace, selectedRow, toastTexts } from "./fixtures";
import { storedTurnRecord } from "../../support/records.mjs";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withShell(body: (s: PageSession) => Promise<void>, extra = {}) {
  const session = await openShell(browser, extra);
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

/** The calls to a command once there are at least `count` of them. */
async function callsOf(session: PageSession, name: string, count: number) {
  for (let i = 0; i < 50; i += 1) {
    const calls = await session.callsTo(name);
    if (calls.length >= count) return calls;
    await session.page.waitForTimeout(50);
  }
  return session.callsTo(name);
}

const PALETTE = "[role='dialog'][aria-label='Command palette']";
const HELP = "[role='dialog'][aria-label='Keyboard shortcuts']";
const SEARCH = `${PALETTE} input[aria-label='Search commands']`;

const hit = (turn: string, conversation: string, title: string, snippet: string, role = "user") => ({
  conversation_id: conversation,
  conversation_title: title,
  turn_id: turn,
  position: 0,
  role,
  snippet,
  ts: Date.now() - 2 * 3_600_000,
});

describe("the command palette", () => {
  test("Control+K from the composer opens it focused on an empty search; Escape closes it", () =>
    withShell(async ({ page }) => {
      await page.locator(".vantel-composer-input").focus();
      await page.keyboard.press("Control+K");
      await page.waitForSelector(SEARCH);
      await page.waitForFunction((s) => document.activeElement === document.querySelector(s), SEARCH);
      expect(await page.inputValue(SEARCH)).toBe("");
      const rows = await paletteRows(page);
      expect(rows[0]).toBe("Conversation|New conversation|Ctrl+N");
      expect(rows.slice(1, 4)).toEqual(["Conversation|Switch to · Alpha plans|2 turns", "Conversation|Switch to · Beta notes|2 turns", "Conversation|Switch to · Gamma logs|2 turns"]);
      expect(await selectedRow(page)).toBe("conv:new");
      expect(await page.textContent(`${PALETTE} .vantel-palette-footer`)).toBe("↑↓ navigate↵ runesc close");
      await shot(page, "palette-open");
      await page.keyboard.press("Escape");
      await page.waitForSelector(PALETTE, { state: "detached" });
    }));

  test("filters, moves with the arrows, stays on the last row, and runs with Enter after closing", () =>
    withShell(async ({ page }) => {
      await page.keyboard.press("Control+k");
      await page.locator(SEARCH).fill("ter");
      expect(await paletteRows(page)).toEqual(
        expect.arrayContaining(["Navigate|Go to Terminal|Ctrl+2", "Panel|Open Terminal panel|", "Settings|Toggle internal lane aliases|"]),
      );
      const count = (await paletteRows(page)).length;
      for (let i = 0; i < count + 2; i += 1) await page.keyboard.press("ArrowDown");
      expect(await selectedPlace(page)).toEqual({ at: count - 1, selected: 1 });
      for (let i = 0; i < count + 2; i += 1) await page.keyboard.press("ArrowUp");
      expect(await selectedRow(page)).toBe((await page.getAttribute(".vantel-palette-row", "data-id")));
      await page.locator(SEARCH).fill("go to term");
      await page.keyboard.press("Enter");
      await page.waitForSelector(PALETTE, { state: "detached" });
      await page.waitForFunction(() => document.querySelector(".vantel-rail-btn[aria-current='page']")?.getAttribute("data-tab") === "terminal");
    }));

  test("a list that shrinks below the selection selects its last row; no rows shows the query and Enter does nothing", () =>
    withShell(async ({ page }) => {
      await page.keyboard.press("Control+k");
      await page.locator(SEARCH).fill("d");
      const before = (await paletteRows(page)).length;
      for (let i = 0; i < before; i += 1) await page.keyboard.press("ArrowDown");
      expect(await selectedPlace(page)).toEqual({ at: before - 1, selected: 1 });
      await page.keyboard.type("up");
      const rows = await paletteRows(page);
      expect(rows).toEqual(["Panel|Duplicate focused panel|Ctrl+\\"]);
      expect(await selectedRow(page)).toBe("panel:duplicate");
      await page.locator(SEARCH).fill("zzqq");
      expect(await page.textContent(".vantel-palette-empty")).toBe('No commands match "zzqq"');
      await page.keyboard.press("Enter");
      expect(await page.isVisible(PALETTE)).toBe(true);
      expect(await activeTab(page)).toBe("conversation");
    }));

  test("content hits come 140 ms after two characters, at most 12, marks removed, after the commands", () =>
    withShell(
      async (session) => {
        const { page } = session;
        await page.keyboard.press("Control+k");
        await page.locator(SEARCH).fill("a");
        await page.waitForTimeout(300);
        expect(await session.callsTo("db_search")).toEqual([]);
        await page.locator(SEARCH).fill("al");
        await page.waitForSelector(".vantel-palette-row[data-id^='hit:']");
        expect((await session.callsTo("db_search")).map((c) => c.args)).toEqual([{ query: "al", limit: 12, caller: "palette" }]);
        const rows = await paletteRows(page);
        const hits = rows.filter((r) => r.startsWith("You said") || r.startsWith("DraxeLM said"));
        expect(hits).toEqual(["You said|the alpha plan|Alpha plans · 2h ago", "DraxeLM said|an alpha answer|Alpha plans · 2h ago"]);
        expect(rows.slice(-2)).toEqual(hits);
        await shot(page, "palette-hits");
        // Running a hit shows its conversation.
        await page.locator(".vantel-palette-row[data-id='hit:turn_b1']").click();
        await page.waitForFunction(() => document.querySelector(".vantel-crow-active")?.getAttribute("data-id") === "conv_b");
      },
      {
        db_search: {
          value: [hit("turn_a1", "conv_a", "Alpha plans", "the ⟦al⟧pha plan"), hit("turn_b1", "conv_b", "Alpha plans", "an ⟦al⟧pha answer", "assistant")],
        },
      },
    ));

  test("a hit on a turn far from the end opens its conversation at that turn, with the cursor in the composer", () =>
    withShell(
      async (session) => {
        const { page } = session;
        await page.keyboard.press("Control+k");
        await page.locator(SEARCH).fill("beta");
        await page.locator(".vantel-palette-row[data-id='hit:turn_conv_b_3']").click();
        await page.waitForFunction(() => document.querySelector(".vantel-crow-active")?.getAttribute("data-id") === "conv_b");
        const shown = () =>
          page.evaluate(() => {
            const view = document.querySelector(".vantel-conv-scroll")?.getBoundingClientRect();
            const turn = document.querySelector("[data-turn-id='turn_conv_b_3']")?.getBoundingClientRect();
            return !!view && !!turn && turn.top >= view.top - 1 && turn.top < view.bottom;
          });
        await expect.poll(shown, { timeout: 10_000 }).toBe(true);
        await expect
          .poll(() => page.evaluate(() => document.activeElement?.classList.contains("vantel-composer-input")), { timeout: 10_000 })
          .toBe(true);
        // The view stays at the turn: the end is out of view and the jump offers it.
        await page.locator(".vantel-jump").waitFor();
        expect(await shown()).toBe(true);
      },
      {
        db_search: { value: [hit("turn_conv_b_3", "conv_b", "Beta notes", "the ⟦beta⟧ point")] },
        db_get_turns: {
          value: Array.from({ length: 30 }, (_, i) => storedTurnRecord("conv_b", i, i % 2 ? "assistant" : "user", `Turn ${i}\n\n${"words ".repeat(60)}`, { ts: Date.now() })),
        },
      },
    ));

  test("an answer for a query that is no longer current is dropped: shortened, or the palette reopened", () =>
    withShell(
      async (session) => {
        const { page } = session;
        await page.keyboard.press("Control+k");
        await page.locator(SEARCH).fill("st");
        await page.waitForTimeout(200);
        await page.locator(SEARCH).fill("s");
        await page.waitForTimeout(700);
        expect(await session.callsTo("db_search")).toHaveLength(1);
        expect(await page.locator(".vantel-palette-row[data-id^='hit:']").count()).toBe(0);

        await page.locator(SEARCH).fill("st");
        await page.waitForTimeout(200);
        await page.keyboard.press("Escape");
        await page.keyboard.press("Control+k");
        await page.waitForTimeout(700);
        expect(await session.callsTo("db_search")).toHaveLength(2);
        expect(await page.inputValue(SEARCH)).toBe("");
        expect(await page.locator(".vantel-palette-row[data-id^='hit:']").count()).toBe(0);

        // A query that changed to another one of two characters keeps only the newer answer.
        await page.locator(SEARCH).fill("st");
        await page.waitForTimeout(200);
        await session.setAnswer("db_search", { value: [hit("turn_new", "conv_a", "Alpha plans", "newer")], delayMs: 50 });
        await page.locator(SEARCH).fill("sto");
        await page.waitForSelector(".vantel-palette-row[data-id='hit:turn_new']");
        await page.waitForTimeout(600);
        expect(await page.locator(".vantel-palette-row[data-id^='hit:']").evaluateAll((els) => els.map((el) => el.getAttribute("data-id")))).toEqual(["hit:turn_new"]);
      },
      { db_search: { value: [hit("turn_old", "conv_a", "Alpha plans", "stale")], delayMs: 400 } },
    ));

  test("the status bar's button opens it, and its help command opens the shortcut help", () =>
    withShell(async ({ page }) => {
      await page.click(".vantel-statusbar-palette");
      await page.locator(SEARCH).fill("shortcuts");
      await page.keyboard.press("Enter");
      await page.waitForSelector(HELP);
      await page.waitForSelector(PALETTE, { state: "detached" });
    }));

  test("a variant command shows the label in the HUD and leaves the model sent alone", () =>
    withShell(async (session) => {
      const { page } = session;
      await page.keyboard.press("Control+k");
      await page.locator(SEARCH).fill("variant DraxeLM Cloud");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.querySelector(".vantel-variant-name")?.textContent === "DraxeLM Cloud");
      expect(await toastTexts(page)).toContain("Variant set to DraxeLM Cloud");
      await page.locator(".vantel-composer-input").fill("hello");
      await page.locator(".vantel-composer-input").press("Enter");
      const [chat] = await callsOf(session, "ostrel_chat", 1);
      expect((chat.args as { model: unknown }).model).toBeNull();
    }));
});

describe("the shortcut help", () => {
  test("lists the four groups with their key caps and the footer; Control+/ toggles it", () =>
    withShell(async ({ page }) => {
      await page.keyboard.press("Control+/");
      await page.waitForSelector(HELP);
      expect(await page.$$eval(`${HELP} .vantel-help-group-title`, (els) => els.map((el) => el.textContent))).toEqual([
        "Global",
        "Workspace",
        "Conversation",
        "Palette + dialogs",
      ]);
      const rows = await page.$$eval(`${HELP} .vantel-help-row`, (els) =>
        els.map((el) => `${el.firstElementChild?.textContent}=${[...el.querySelectorAll(".vantel-keycap")].map((k) => k.textContent).join(" ")}`),
      );
      expect(rows).toHaveLength(20);
      expect(rows).toEqual(
        expect.arrayContaining(["Jump to nth tab in the rail=Ctrl 1..0", "Pin/unpin active conversation=Ctrl Shift P", "New line in message=⇧ ↵", "Show conversation list=Ctrl B", "Close modal=Esc"]),
      );
      expect(await page.textContent(`${HELP} .vantel-help-footer`)).toBe("Press Esc to close, CtrlK for the command palette.");
      expect(await page.textContent(`${HELP} .vantel-eyebrow`)).toBe("Reference · Shortcuts");
      await shot(page, "shortcut-help");
      await page.keyboard.press("Control+/");
      await page.waitForSelector(HELP, { state: "detached" });
    }));
});

describe("the global key map", () => {
  test("digits select tabs while typing in the composer; Shift does not change the letters; Control+P alone does nothing", () =>
    withShell(async ({ page }) => {
      await page.locator(".vantel-composer-input").focus();
      await page.keyboard.press("Control+0");
      await page.waitForFunction(() => document.querySelector(".vantel-rail-btn[aria-current='page']")?.getAttribute("data-tab") === "datasets");
      await page.keyboard.press("Control+1");
      await page.waitForFunction(() => document.querySelector(".vantel-rail-btn[aria-current='page']")?.getAttribute("data-tab") === "conversation");
      await page.keyboard.press("Control+Shift+D");
      await page.keyboard.press("Control+p");
      await page.keyboard.press("Control+Shift+K");
      await page.waitForSelector(PALETTE);
    }));

  test("Control+Shift+P pins and unpins with toasts, Control+] and Control+[ wrap around, Control+E copies as Markdown", () =>
    withShell(async (session) => {
      const { page } = session;
      await page.locator(".vantel-composer-input").focus();
      await page.keyboard.press("Control+Shift+P");
      await page.waitForFunction(() => [...document.querySelectorAll(".vantel-toast-message")].some((t) => t.textContent === 'Pinned "Alpha plans"'));
      expect((await session.callsTo("db_set_pinned")).map((c) => c.args)).toEqual([{ id: "conv_a", pinned: true }]);
      await page.keyboard.press("Control+Shift+P");
      await page.waitForFunction(() => [...document.querySelectorAll(".vantel-toast-message")].some((t) => t.textContent === 'Unpinned "Alpha plans"'));

      const active = () => page.getAttribute(".vantel-crow-active", "data-id");
      const order = await page.$$eval(".vantel-crow", (els) => els.map((el) => el.getAttribute("data-id")));
      expect(order).toEqual(["conv_a", "conv_b", "conv_c"]);
      await page.keyboard.press("Control+[");
      await page.waitForFunction(() => document.querySelector(".vantel-crow-active")?.getAttribute("data-id") === "conv_c");
      await page.keyboard.press("Control+]");
      await page.waitForFunction(() => document.querySelector(".vantel-crow-active")?.getAttribute("data-id") === "conv_a");
      expect(await active()).toBe("conv_a");

      await session.setAnswer("db_get_turns", {
        value: [storedTurnRecord("conv_a", 0, "user", "What is alpha?", { id: "turn_1", ts: Date.now() })],
      });
      await page.keyboard.press("Control+e");
      await page.waitForFunction(() => [...document.querySelectorAll(".vantel-toast-message")].some((t) => t.textContent === 'Copied "Alpha plans" as markdown'));
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      expect(copied.startsWith("# Alpha plans\n")).toBe(true);
      expect(copied).toContain("What is alpha?");

      await session.setAnswer("db_set_pinned", { error: "db: disk I/O error" });
      await page.keyboard.press("Control+Shift+P");
      await page.waitForFunction(() => [...document.querySelectorAll(".vantel-toast-message")].some((t) => t.textContent === "Pin failed: db: disk I/O error"));
    }));

  test("Control+. asks the engine to stop, and a press inside an element that stops key events still acts", () =>
    withShell(async (session) => {
      const { page } = session;
      await page.keyboard.press("Control+.");
      expect(await callsOf(session, "ostrel_abort", 1)).toHaveLength(1);
      // A panel that swallows key events at its own element.
      await page.evaluate(() => {
        const box = document.createElement("textarea");
        box.id = "swallower";
        box.addEventListener("keydown", (event) => event.stopPropagation());
        document.body.append(box);
      });
      await page.locator("#swallower").focus();
      await page.keyboard.press("Control+k");
      await page.waitForSelector(PALETTE);
    }));
});
