// The conversation list wherever the panels leave it room or not: it stands
// beside them while their minimums fit, folds by itself when they need its
// width and comes back by itself when they no longer do; while it is folded
// the Conversation panel's control (and Ctrl+B) shows it as a drawer over
// that panel, where every row action works, and a pick or Escape folds it
// again with the focus back where it was.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Dialog, Page } from "playwright-core";
import { ORIGIN, launch, shot } from "../harness";
import { conversationRecord } from "../../support/records.mjs";
import { envelope, withPage } from "./support";
import { LIST_FOLD_CASES, ONE, TWO } from "../../support/listFoldCases";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const now = Date.now();
const LIST = [
  conversationRecord("conv_a", { title: "Alpha plan", created_at: now - 60_000, updated_at: now - 60_000, turn_count: 2, preview: "the plan" }),
  conversationRecord("conv_b", { title: "Beta notes", created_at: now - 120_000, updated_at: now - 120_000, preview: "some notes" }),
];
const ANSWERS = { db_list_conversations: { value: LIST }, db_last_active: { value: "conv_a" }, db_search: { value: [] } };

function storage(types: string[], tab = "conversation"): Record<string, string> {
  return {
    "vantel.tabs": envelope({ active: tab, showInternal: false }),
    "vantel.panels": envelope({ panels: types.map((type, i) => ({ id: `${type}-${i + 1}`, type, focused: i === 0 })) }),
  };
}

interface Place {
  column: boolean;
  toggle: string | null;
  drawer: { left: number; right: number; top: number; bottom: number } | null;
  ai: { left: number; right: number; top: number; bottom: number; header: number } | null;
  widths: number[];
  composer: number;
  focus: string;
}

/** Where the list is, what the Conversation panel shows of it, and where the focus is. */
const place = (page: Page): Promise<Place> =>
  page.evaluate(() => {
    const box = (el: Element | null | undefined) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { left: Math.round(r.left), right: Math.round(r.right), top: Math.round(r.top), bottom: Math.round(r.bottom) };
    };
    const ai = document.querySelector('.vantel-panel[data-panel-type="ai"]');
    const toggle = ai?.querySelector<HTMLElement>(".vantel-panel-list-toggle");
    const active = document.activeElement;
    const aiBox = box(ai);
    return {
      column: !!document.querySelector(".vantel-body > .vantel-clist")?.checkVisibility(),
      toggle: toggle?.checkVisibility() ? toggle.title : null,
      drawer: box(document.querySelector(".vantel-clist-drawer > .vantel-clist")),
      ai: aiBox && { ...aiBox, header: Math.round(ai!.querySelector(".vantel-panel-header")!.getBoundingClientRect().bottom) },
      widths: [...document.querySelectorAll(".vantel-panel")].map((el) => Math.round(el.getBoundingClientRect().width)),
      composer: Math.round(document.querySelector('[data-panel-type="ai"] .vantel-composer-input')?.getBoundingClientRect().width ?? 0),
      focus: !active || active === document.body ? "body"
        : active.closest(".vantel-clist-drawer") ? (active.matches("input[placeholder='Filter']") ? "drawer filter" : "drawer")
        : active.matches(".vantel-panel-list-toggle") ? "toggle"
        : active.matches(".vantel-composer-input") ? "composer"
        : active.closest(".vantel-body > .vantel-clist") ? "column" : active.tagName,
    };
  });

// The start of a row's title, left of where its hover actions show.
const AT_TITLE = { position: { x: 40, y: 14 } };

const ROW_ACTIONS = ["Pin", "Rename", "Set workspace", "Set per-conversation system prompt", "Copy as markdown", "Delete"];

/** The hover actions of a drawer row that the pointer reaches: each one's middle hits the button itself. */
async function reachableActions(page: Page, id: string): Promise<string[]> {
  await page.hover(`.vantel-clist-drawer .vantel-crow[data-id='${id}']`, AT_TITLE);
  return page.$$eval(`.vantel-clist-drawer .vantel-crow[data-id='${id}'] .vantel-crow-actions button`, (buttons) =>
    buttons.flatMap((button) => {
      const r = button.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit && button.contains(hit) ? [button.getAttribute("title") ?? ""] : [];
    }),
  );
}

/** Waits for the panels' bodies and, on the Conversation tab, the hydrated list. */
const waitForWorkspace = async (page: Page, types: readonly string[], tab = "conversation") => {
  for (const type of types) await page.waitForSelector(`.vantel-panel[data-panel-type="${type}"] .vantel-panel-host > *`);
  if (tab === "conversation") await page.waitForSelector(".vantel-clist[data-ready='true']", { state: "attached" });
};


describe("the list beside one to four panels", () => {
  test.each(LIST_FOLD_CASES)("at %i px beside %j: folded %s, and then shown by the panel's control as a drawer with every row action in reach", (width, types, folded) =>
    withPage(browser, { storage: storage([...types]), viewport: { width, height: 800 }, answers: ANSWERS }, async ({ page }) => {
      await waitForWorkspace(page, types);
      await expect.poll(async () => (await place(page)).column).toBe(!folded);
      const before = await place(page);
      expect(before.toggle).toBe(folded ? "Show conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)" : null);
      if (!folded) {
        expect(await page.locator(".vantel-body > .vantel-clist .vantel-crow").count()).toBe(2);
        return;
      }
      await page.click(".vantel-panel-list-toggle");
      await page.waitForSelector(".vantel-clist-drawer .vantel-crow[data-id='conv_b']");
      const open = await place(page);
      // Over the Conversation panel's body, under its header: the panels and
      // the composer keep their widths, the control stays uncovered.
      expect(open.drawer!.left).toBeGreaterThanOrEqual(open.ai!.left);
      expect(open.drawer!.right).toBeLessThanOrEqual(open.ai!.right);
      expect(open.drawer!.top).toBeGreaterThanOrEqual(open.ai!.header);
      expect(open.drawer!.bottom).toBeLessThanOrEqual(open.ai!.bottom);
      expect(open.widths).toEqual(before.widths);
      expect(open.composer).toBeGreaterThanOrEqual(280);
      expect(open.toggle).toBe("Hide conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)");
      expect(open.column).toBe(false);
      expect(open.focus).toBe("drawer filter");
      expect(await reachableActions(page, "conv_b")).toEqual(ROW_ACTIONS);
      if (types.length === 2) await shot(page, `list-drawer-${width}`);
      await page.keyboard.press("Escape");
      await expect.poll(async () => (await place(page)).drawer).toBeNull();
      expect((await place(page)).focus).toBe("toggle");
    }),
  );
});

/** Answers the next script dialog (confirm or prompt) with `answer` (true for OK) and resolves with its text. */
const answerNext = (page: Page, answer: string | boolean) =>
  new Promise<string>((resolve) => {
    page.once("dialog", (dialog: Dialog) => {
      const text = dialog.message();
      void (answer === false ? dialog.dismiss() : dialog.accept(typeof answer === "string" ? answer : undefined)).then(() => resolve(text));
    });
  });

describe("the drawer", () => {
  test("opens from the composer with Ctrl+B, keeps every row action usable and stays open through their dialogs, and a pick folds it with the cursor back in the composer", () =>
    withPage(browser, { storage: storage(TWO), viewport: { width: 1200, height: 800 }, answers: ANSWERS }, async (s) => {
      const { page } = s;
      await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: ORIGIN });
      await waitForWorkspace(page, TWO);
      await page.click('[data-panel-type="ai"] .vantel-composer-input');
      await page.keyboard.press("Control+b");
      await page.waitForSelector(".vantel-clist-drawer .vantel-crow[data-id='conv_b']");
      expect((await place(page)).focus).toBe("drawer filter");
      const row = ".vantel-clist-drawer .vantel-crow[data-id='conv_b']";
      const action = async (title: string) => {
        await page.hover(row, AT_TITLE);
        await page.click(`${row} .vantel-crow-actions button[title='${title}']`);
      };
      const stillOpen = async () => expect((await place(page)).drawer).not.toBeNull();
      const argsOf = async (name: string) => (await s.callsTo(name)).map((call) => call.args);

      await action("Pin");
      await expect.poll(() => argsOf("db_set_pinned")).toEqual([{ id: "conv_b", pinned: true }]);
      await stillOpen();

      // Escape in the title being renamed ends the rename only.
      await action("Rename");
      await page.waitForSelector(`${row} input[aria-label='Conversation title']`);
      await page.keyboard.press("Escape");
      await page.waitForSelector(`${row} input[aria-label='Conversation title']`, { state: "detached" });
      await stillOpen();
      await action("Rename");
      await page.fill(`${row} input[aria-label='Conversation title']`, "Beta renamed");
      await page.keyboard.press("Enter");
      await expect.poll(() => argsOf("db_rename_conversation")).toEqual([{ id: "conv_b", title: "Beta renamed" }]);
      await stillOpen();

      const workspaceAsked = answerNext(page, "~/Projects/beta");
      await action("Set workspace");
      expect(await workspaceAsked).toBe("Workspace path for this conversation (empty to clear):");
      await expect.poll(() => argsOf("db_set_workspace")).toEqual([{ id: "conv_b", workspacePath: "~/Projects/beta" }]);
      await stillOpen();

      const promptAsked = answerNext(page, "Be brief");
      await action("Set per-conversation system prompt");
      expect(await promptAsked).toContain("System prompt for");
      await expect.poll(() => argsOf("db_set_system_prompt")).toEqual([{ id: "conv_b", systemPrompt: "Be brief" }]);
      await stillOpen();

      await action("Copy as markdown");
      await expect.poll(() => page.$$eval(".vantel-toast-message", (els) => els.map((el) => el.textContent))).toContain('Copied "Beta renamed" as markdown');
      await stillOpen();

      const deleteAsked = answerNext(page, true);
      await action("Delete");
      expect(await deleteAsked).toBe('Delete "Beta renamed"? This cannot be undone.');
      await expect.poll(() => argsOf("db_delete_conversation")).toEqual([{ id: "conv_b" }]);
      await page.waitForSelector(row, { state: "detached" });
      await stillOpen();

      await page.click(".vantel-clist-drawer .vantel-crow[data-id='conv_a']", AT_TITLE);
      await expect.poll(async () => (await place(page)).drawer).toBeNull();
      expect((await place(page)).focus).toBe("composer");
    }));

  test("folds by itself when the list can stand beside the panels again, and the list folds by itself when it cannot", () =>
    withPage(browser, { storage: storage(TWO), viewport: { width: 1200, height: 800 }, answers: ANSWERS }, async ({ page }) => {
      await waitForWorkspace(page, TWO);
      await page.click(".vantel-panel-list-toggle");
      await page.waitForSelector(".vantel-clist-drawer .vantel-crow");
      await page.setViewportSize({ width: 1600, height: 800 });
      await expect.poll(async () => (await place(page)).column).toBe(true);
      expect(await place(page)).toMatchObject({ drawer: null, toggle: null });
      await page.setViewportSize({ width: 1200, height: 800 });
      await expect.poll(async () => (await place(page)).column).toBe(false);
      expect(await place(page)).toMatchObject({ drawer: null, toggle: "Show conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)" });
      // Closing the Terminal panel leaves the list room beside the conversation.
      await page.click(".vantel-panel[data-panel-type='terminal'] .vantel-panel-close");
      await expect.poll(async () => (await place(page)).column).toBe(true);
      expect((await place(page)).toggle).toBeNull();
    }));

  test("folds on a press outside it but not under the command palette", () =>
    withPage(browser, { storage: storage(TWO), viewport: { width: 1200, height: 800 }, answers: ANSWERS }, async ({ page }) => {
      await waitForWorkspace(page, TWO);
      await page.click(".vantel-panel-list-toggle");
      await page.waitForSelector(".vantel-clist-drawer .vantel-crow");
      await page.keyboard.press("Control+k");
      await page.waitForSelector("input[aria-label='Search commands']");
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search commands");
      expect((await place(page)).drawer).not.toBeNull();
      await page.keyboard.press("Escape");
      await page.waitForSelector("input[aria-label='Search commands']", { state: "detached" });
      expect((await place(page)).drawer).not.toBeNull();
      await page.click(".vantel-panel[data-panel-type='terminal'] .vantel-panel-header");
      await expect.poll(async () => (await place(page)).drawer).toBeNull();
    }));

  test("at 800 x 600, where the list never stands, the control shows it as a drawer", () =>
    withPage(browser, { storage: storage(ONE), viewport: { width: 800, height: 600 }, answers: ANSWERS }, async ({ page }) => {
      await waitForWorkspace(page, ONE);
      await expect.poll(async () => (await place(page)).toggle).toBe("Show conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)");
      expect((await place(page)).column).toBe(false);
      await page.click(".vantel-panel-list-toggle");
      await page.waitForSelector(".vantel-clist-drawer .vantel-crow[data-id='conv_b']");
      expect(await reachableActions(page, "conv_b")).toEqual(ROW_ACTIONS);
      await shot(page, "list-drawer-800");
    }));

  test.each([
    ["beside the panels, the focus in its filter", 1600, { column: true, drawer: false, focus: "column" }],
    ["as a drawer where it cannot stand beside them, the focus in the drawer's filter", 1200, { column: false, drawer: true, focus: "drawer filter" }],
  ] as const)("on another tab the control brings the Conversation tab back with the list %s", (_name, width, expected) =>
    withPage(browser, { storage: storage(TWO, "terminal"), viewport: { width, height: 800 }, answers: ANSWERS }, async ({ page }) => {
      await waitForWorkspace(page, TWO, "terminal");
      await expect.poll(async () => (await place(page)).toggle).toBe("Show conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)");
      await page.click(".vantel-panel-list-toggle");
      await page.waitForSelector(".vantel-clist .vantel-crow[data-id='conv_b']");
      // The tab's panel would take the focus a frame later: the list keeps it.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const seen = await place(page);
      expect({ column: seen.column, drawer: seen.drawer !== null, focus: seen.focus }).toEqual(expected);
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem("vantel.tabs")!).state.active)).toBe("conversation");
    }),
  );
});
