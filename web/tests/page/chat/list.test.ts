import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launch, shot, type PageSession } from "../harness";
import { DAY, HOME, answers, clipboard, conversation, openChat, storeField, storedTurn, toasts } from "./fixtures";
import { buildChatPage } from "./pageBuild";

let browser: Browser;
beforeAll(async () => {
  await buildChatPage();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withChat(table: Parameters<typeof openChat>[1], body: (s: PageSession) => Promise<void>) {
  const session = await openChat(browser, table);
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const now = Date.now();
const midnight = new Date(new Date(now).setHours(0, 0, 0, 0)).getTime();
const list = [
  conversation("conv_pinned", { title: "Pinned plan", pinned: true, updated_at: now - 40 * DAY, preview: "the plan" }),
  conversation("conv_today", { title: "Build fix", updated_at: now - 5 * 60_000, turn_count: 2, preview: "Done.", workspace_path: `${HOME}/Projects/app/src` }),
  conversation("conv_yesterday", { title: "Yesterday talk", updated_at: midnight - 3_600_000 }),
  conversation("conv_old", { title: "Old notes", updated_at: now - 30 * DAY, workspace_path: "/tmp/x" }),
];
const rowTitles = (s: PageSession) => s.page.$$eval(".vantel-crow-title", (els) => els.map((el) => el.textContent));

describe("conversation list", () => {
  test("hydrates, groups by pinning and day, and loads the active conversation into the chat", () =>
    withChat(
      answers(list, {
        db_last_active: { value: "conv_today" },
        db_get_turns: { value: [storedTurn("conv_today", 0, "user", "Fix the build"), storedTurn("conv_today", 1, "assistant", "Done.", { reasoning: "checked CI" })] },
      }),
      async (s) => {
        const { page } = s;
        expect(await page.$$eval(".vantel-clist-group-label", (els) => els.map((el) => el.textContent))).toEqual(["Pinned", "Today", "Yesterday", "Older"]);
        expect(await rowTitles(s)).toEqual(["Pinned plan", "Build fix", "Yesterday talk", "Old notes"]);
        const active = page.locator(".vantel-crow-active");
        expect(await active.getAttribute("data-id")).toBe("conv_today");
        expect(await active.locator(".vantel-crow-right").innerText()).toMatch(/^5m\s+2$/);
        expect(await active.locator(".vantel-crow-chip").innerText()).toBe("~/app/src");
        await page.waitForSelector(".vantel-turn[data-role='assistant']");
        expect(await s.callsTo("db_get_turns")).toEqual([{ name: "db_get_turns", args: { conversationId: "conv_today" } }]);
        expect(await page.locator(".vantel-turn[data-role='assistant'] .vantel-reasoning").innerText()).toContain("checked CI");
        await shot(page, "chat-list");

        // A click on another row activates it and loads its turns.
        await s.setAnswer("db_get_turns", { value: [storedTurn("conv_old", 0, "user", "Old question")] });
        await page.click(".vantel-crow[data-id='conv_old'] .vantel-crow-title");
        await page.waitForSelector(".vantel-turn-text:text('Old question')");
        expect(await storeField(page, "conversations", "activeId")).toBe("conv_old");
      },
    ));

  test("an empty store creates a New conversation and shows the empty chat", () =>
    withChat(
      answers([], { db_create_conversation: { value: conversation("conv_new", { title: "New conversation" }) } }),
      async ({ page, callsTo }) => {
        expect((await callsTo("db_create_conversation")).map((c) => c.args)).toEqual([{ title: "New conversation" }]);
        expect(await page.locator(".vantel-crow-title").allInnerTexts()).toEqual(["New conversation"]);
        expect(await page.locator(".vantel-conv-empty h2").innerText()).toBe("DraxeLM is listening.");
      },
    ));

  test("a fork's row shows its mark whole, previews read as plain text, and every content match is marked in view", () =>
    withChat(
      answers(
        [
          conversation("conv_fork", { title: "A conversation about a rather long list of plans · fork", preview: "## Plan\n\n1. **Read** the `notes.txt` file, then a great deal more words" }),
          conversation("conv_table", { title: "Table talk", preview: "| stage | lines |\n|---|---|\n| plan | 40 |, and a preview much longer than the row is wide" }),
        ],
        {
          db_search: {
            value: ["conv_fork", "conv_table"].map((id) => ({ conversation_id: id, conversation_title: id, turn_id: `t-${id}`, position: 0, role: "user", snippet: "", ts: 0 })),
          },
        },
      ),
      async ({ page }) => {
        await page.waitForSelector(".vantel-crow[data-id='conv_fork']");
        const inside = (row: string, part: string) =>
          page.$eval(`.vantel-crow[data-id='${row}']`, (el, sel) => {
            const box = el.querySelector(".vantel-crow-main")!.getBoundingClientRect();
            const mark = el.querySelector(sel)!.getBoundingClientRect();
            return mark.width > 0 && mark.left >= box.left - 0.5 && mark.right <= box.right + 0.5;
          }, part);
        expect(await page.locator(".vantel-crow[data-id='conv_fork'] .vantel-crow-title-mark").textContent()).toBe(" · fork");
        expect(await inside("conv_fork", ".vantel-crow-title-mark")).toBe(true);
        expect(await page.locator(".vantel-crow[data-id='conv_fork'] .vantel-crow-preview-text").textContent()).toBe(
          "Plan Read the notes.txt file, then a great deal more words",
        );
        expect(await page.locator(".vantel-crow[data-id='conv_table'] .vantel-crow-preview-text").textContent()).toBe(
          "stage lines plan 40 , and a preview much longer than the row is wide",
        );
        // A word in neither title nor preview: both rows pass through their content alone.
        await page.getByPlaceholder("Filter").fill("zebra");
        await page.waitForSelector(".vantel-crow-match");
        await expect.poll(() => page.locator(".vantel-crow-match").count()).toBe(2);
        for (const row of ["conv_fork", "conv_table"]) expect([row, await inside(row, ".vantel-crow-match")]).toEqual([row, true]);
      },
    ));

  test("one character filters titles and previews only; two or more also search content and mark the matches", () =>
    withChat(
      answers(list, {
        db_search: { value: [{ conversation_id: "conv_old", conversation_title: "Old notes", turn_id: "t", position: 0, role: "user", snippet: "", ts: 0 }] },
      }),
      async (s) => {
        const { page } = s;
        const filter = page.getByPlaceholder("Filter");
        await filter.fill("y");
        expect(await rowTitles(s)).toEqual(["Yesterday talk"]);
        await page.waitForTimeout(300);
        expect(await s.callsTo("db_search")).toEqual([]);
        await filter.fill("plan");
        await page.waitForSelector(".vantel-crow-match");
        expect(await s.callsTo("db_search")).toEqual([{ name: "db_search", args: { query: "plan", limit: 100, caller: "list" } }]);
        expect(await rowTitles(s)).toEqual(["Pinned plan", "Old notes"]);
        const marked = page.locator(".vantel-crow-match");
        expect(await marked.count()).toBe(1);
        expect(await marked.getAttribute("title")).toBe("Matched in conversation content");
        expect(await page.locator(".vantel-crow[data-id='conv_old'] .vantel-crow-preview").textContent()).toBe("empty · content match");
        await filter.fill("zzz-nothing");
        await s.setAnswer("db_search", { value: [] });
        await page.waitForSelector(".vantel-clist-empty:text('No matches')");
        await page.click("button[title='Clear filter']");
        expect(await rowTitles(s)).toHaveLength(4);
      },
    ));

  test("inline rename: blanks become Untitled; Escape leaves the title", () =>
    withChat(answers(list), async (s) => {
      const { page } = s;
      await page.dblclick(".vantel-crow[data-id='conv_old'] .vantel-crow-title");
      const field = page.locator(".vantel-crow-title input");
      await field.fill("   ");
      await field.press("Enter");
      await page.waitForSelector(".vantel-crow[data-id='conv_old'] .vantel-crow-title:text('Untitled')");
      expect((await s.callsTo("db_rename_conversation")).map((c) => c.args)).toEqual([{ id: "conv_old", title: "Untitled" }]);
      await page.hover(".vantel-crow[data-id='conv_today']");
      await page.click(".vantel-crow[data-id='conv_today'] button[title='Rename']");
      await page.locator(".vantel-crow-title input").fill("Other");
      await page.locator(".vantel-crow-title input").press("Escape");
      expect(await page.locator(".vantel-crow[data-id='conv_today'] .vantel-crow-title").innerText()).toBe("Build fix");
      expect(await s.callsTo("db_rename_conversation")).toHaveLength(1);
    }));

  test("delete asks with the title, and on consent removes the row", () =>
    withChat(answers(list), async (s) => {
      const { page } = s;
      const asked: string[] = [];
      page.on("dialog", (dialog) => {
        asked.push(dialog.message());
        void (asked.length === 1 ? dialog.dismiss() : dialog.accept());
      });
      const row = page.locator(".vantel-crow[data-id='conv_yesterday']");
      await row.hover();
      await row.locator("button[title='Delete']").click();
      expect(await s.callsTo("db_delete_conversation")).toEqual([]);
      await row.hover();
      await row.locator("button[title='Delete']").click();
      await page.waitForSelector(".vantel-crow[data-id='conv_yesterday']", { state: "detached" });
      expect(asked).toEqual(['Delete "Yesterday talk"? This cannot be undone.', 'Delete "Yesterday talk"? This cannot be undone.']);
      await expect.poll(() => toasts(page)).toContain("info: Conversation deleted");
    }));

  test("the workspace chip opens the Code panel inside home, refuses outside, and asks for a path with Option", () =>
    withChat(answers(list), async (s) => {
      const { page } = s;
      await page.click(".vantel-crow[data-id='conv_old'] .vantel-crow-chip");
      expect(await toasts(page)).toContain("error: Workspace is outside home — Code tab can't browse there");
      expect(await storeField(page, "tabs", "active")).toBe("conversation");
      await page.click(".vantel-crow[data-id='conv_today'] .vantel-crow-chip");
      expect(await storeField(page, "preferences", "codeRoot")).toBe("Projects/app/src");
      expect(await storeField(page, "tabs", "active")).toBe("code");
      expect(await toasts(page)).toContain("info: Code tab opened to Projects/app/src");
      // The list draws itself only on the Conversation tab.
      expect(await page.locator(".vantel-clist").count()).toBe(0);
    }));

  test("workspace and system prompt questions come pre-filled; cancel does nothing", () =>
    withChat(answers(list), async (s) => {
      const { page } = s;
      const questions: [string, string][] = [];
      const replies = [null, "  ~/Projects/site  ", "Answer in French. "];
      page.on("dialog", (dialog) => {
        questions.push([dialog.message(), dialog.defaultValue()]);
        const reply = replies[questions.length - 1];
        void (reply === null ? dialog.dismiss() : dialog.accept(reply));
      });
      const row = page.locator(".vantel-crow[data-id='conv_today']");
      await row.locator(".vantel-crow-chip").click({ modifiers: ["Alt"] });
      await row.hover();
      await row.locator("button[title='Change workspace']").click();
      await page.waitForSelector(".vantel-crow[data-id='conv_today'] .vantel-crow-chip:text('~/Projects/site')");
      await row.hover();
      await row.locator("button[title='Set per-conversation system prompt']").click();
      await page.waitForSelector(".vantel-crow[data-id='conv_today'] button[title='System prompt set (17 chars) · click to edit']", { state: "attached" });
      expect(questions).toEqual([
        ["Workspace path for this conversation (empty to clear):", `${HOME}/Projects/app/src`],
        ["Workspace path for this conversation (empty to clear):", `${HOME}/Projects/app/src`],
        ['System prompt for "Build fix" (empty to clear, prepended to every send in this conversation):', ""],
      ]);
      expect((await s.callsTo("db_set_workspace")).map((c) => c.args)).toEqual([{ id: "conv_today", workspacePath: "~/Projects/site" }]);
      expect((await s.callsTo("db_set_system_prompt")).map((c) => c.args)).toEqual([{ id: "conv_today", systemPrompt: "Answer in French." }]);
      await expect.poll(() => toasts(page)).toEqual(expect.arrayContaining(["info: Workspace set to ~/Projects/site", "info: Conversation system prompt set (17 chars)"]));
    }));

  test("a store of thousands draws only the rows near view; scrolling, activation from elsewhere and focus keep working", () => {
    const many = Array.from({ length: 2000 }, (_, i) =>
      conversation(`conv_${i}`, {
        title: `Thread ${i}`,
        pinned: i < 3,
        updated_at: now - i * 3_600_000,
        preview: `preview ${i}`,
        workspace_path: i === 5 ? `${HOME}/Projects/app` : null,
      }),
    );
    return withChat(answers(many, { db_last_active: { value: "conv_4" } }), async (s) => {
      const { page } = s;
      const drawn = () => page.locator(".vantel-crow").count();
      expect(await drawn()).toBeLessThan(60);
      expect((await rowTitles(s)).slice(0, 4)).toEqual(["Thread 0", "Thread 1", "Thread 2", "Thread 3"]);
      expect(await page.locator(".vantel-clist-group-label").first().textContent()).toBe("Pinned");

      // The keyboard focus on a row stays while it scrolls out of view.
      await page.locator(".vantel-crow[data-id='conv_5'] .vantel-crow-chip").focus();
      const scroller = page.locator(".vantel-clist-scroll");
      await scroller.evaluate((el) => el.scrollTo({ top: el.scrollHeight }));
      await page.waitForSelector(".vantel-crow[data-id='conv_1999']", { timeout: 5000 });
      expect(await drawn()).toBeLessThan(60);
      expect(await page.evaluate(() => document.activeElement?.closest(".vantel-crow")?.getAttribute("data-id"))).toBe("conv_5");

      // A conversation made active elsewhere (the palette, the keys) is brought into view.
      await page.evaluate(() =>
        (window as unknown as { __chat: { conversations: { getState(): { activate(id: string): Promise<unknown> } } } }).__chat.conversations
          .getState()
          .activate("conv_1000"),
      );
      await page.waitForSelector(".vantel-crow-active[data-id='conv_1000']", { timeout: 5000 });
      await expect
        .poll(() =>
          page.evaluate(() => {
            const row = document.querySelector(".vantel-crow-active")!.getBoundingClientRect();
            const box = document.querySelector(".vantel-clist-scroll")!.getBoundingClientRect();
            return row.top >= box.top && row.bottom <= box.bottom;
          }),
        )
        .toBe(true);

      // The filter works on every conversation, drawn or not.
      await page.getByPlaceholder("Filter").fill("Thread 1777");
      expect(await rowTitles(s)).toEqual(["Thread 1777"]);
    });
  });

  test("a store that refuses a new conversation, a pin, a rename or a delete says so, and the list keeps what the store holds", () =>
    withChat(
      answers(list, {
        db_create_conversation: { error: "db: database or disk is full" },
        db_set_pinned: { error: "db: database is locked" },
        db_rename_conversation: { error: "db: attempt to write a readonly database" },
        db_delete_conversation: { error: "db: disk I/O error" },
      }),
      async (s) => {
        const { page } = s;
        page.on("dialog", (dialog) => void dialog.accept());
        const before = await rowTitles(s);
        await page.click("button[title='New conversation (Ctrl+N; Ctrl+Shift+N in the terminal)']");
        await expect.poll(() => toasts(page)).toContain("error: New conversation failed: db: database or disk is full");
        const row = page.locator(".vantel-crow[data-id='conv_old']");
        await row.hover();
        await row.locator("button[title='Pin']").click();
        await expect.poll(() => toasts(page)).toContain("error: Pin failed: db: database is locked");
        await row.hover();
        await row.locator("button[title='Delete']").click();
        await expect.poll(() => toasts(page)).toContain("error: Delete failed: db: disk I/O error");
        await page.dblclick(".vantel-crow[data-id='conv_old'] .vantel-crow-title");
        await page.locator(".vantel-crow-title input").fill("Renamed");
        await page.locator(".vantel-crow-title input").press("Enter");
        await expect.poll(() => toasts(page)).toContain("error: Rename failed: db: attempt to write a readonly database");
        await page.locator(".vantel-crow-title input").press("Escape");
        expect(await rowTitles(s)).toEqual(before);
        expect(await page.locator(".vantel-crow[data-id='conv_old'] [title='Pinned']").count()).toBe(0);
      },
    ));

  test("copy as markdown puts the export on the clipboard; a failure says so", () =>
    withChat(
      answers(list, { db_get_turns: { value: [storedTurn("conv_today", 0, "user", "Fix the build"), storedTurn("conv_today", 1, "assistant", "Done.")] } }),
      async (s) => {
        const { page } = s;
        const row = page.locator(".vantel-crow[data-id='conv_today']");
        await row.hover();
        await row.locator("button[title='Copy as markdown']").click();
        await expect.poll(() => toasts(page)).toContain('success: Copied "Build fix" as markdown');
        const text = await clipboard(page);
        expect(text.split("\n")[0]).toBe("# Build fix");
        expect(text).toContain("*2 turns*\n\n---\n\n### **You** · ");
        expect(text).toMatch(/### \*\*DraxeLM\*\* · \d\d:\d\d\n\nDone\.$/);
        await s.setAnswer("db_get_turns", { error: "db: database is locked" });
        await row.hover();
        await row.locator("button[title='Copy as markdown']").click();
        await expect.poll(() => toasts(page)).toContain("error: Export failed: db: database is locked");
      },
    ));
});
