import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, shot, type PageSession } from "../harness";
import { answers, conversation, emitAll, openChat, storeField, toasts } from "./fixtures";
import { buildChatPage, CHAT_DIST } from "./pageBuild";

let browser: Browser;
beforeAll(async () => {
  await buildChatPage();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const conv = conversation("conv_a");

async function withChat(extra: Parameters<typeof answers>[1], body: (s: PageSession) => Promise<void>) {
  const session = await openChat(browser, answers([conv], extra));
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const field = (page: Page) => page.locator(".vantel-composer-input");
const engineContents = async (s: PageSession) =>
  (await s.callsTo("ostrel_chat")).map((c) => (c.args as { messages: { content: string }[] }).messages.at(-1)!.content);

describe("composer", () => {
  test("prompt recall walks the history and stops at its ends; an edited prompt moves the caret instead", () =>
    withChat({}, async (s) => {
      const { page } = s;
      const sent: string[] = [];
      for (const text of ["first", "second", "third"]) {
        await field(page).fill(text);
        await field(page).press("Enter");
        sent.push(text);
        await expect.poll(() => engineContents(s)).toEqual(sent);
        // One run at a time: each answer ends before the next is asked.
        await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "ok" }, { type: "session.end" }], true);
        await expect.poll(() => field(page).isDisabled()).toBe(false);
      }
      const recalled: string[] = [];
      for (const key of ["ArrowUp", "ArrowUp", "ArrowUp", "ArrowUp", "ArrowDown", "ArrowDown", "ArrowDown"]) {
        await field(page).press(key);
        recalled.push(await field(page).inputValue());
      }
      expect(recalled).toEqual(["third", "second", "first", "first", "second", "third", ""]);
      await field(page).press("ArrowUp");
      await field(page).type("!");
      await field(page).press("ArrowUp");
      expect(await field(page).inputValue()).toBe("third!");
    }));

  test("Enter while an input method composes does not send; Shift+Enter breaks the line; blank text sends nothing", () =>
    withChat({}, async (s) => {
      const { page } = s;
      await field(page).fill("へんかん");
      await field(page).evaluate((el) =>
        el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true, isComposing: true })),
      );
      expect(await field(page).inputValue()).toBe("へんかん");
      await field(page).press("Shift+Enter");
      expect(await field(page).inputValue()).toBe("へんかん\n");
      await field(page).fill("   ");
      expect(await page.locator("button[title='Send (Enter)']").isDisabled()).toBe(true);
      await field(page).press("Enter");
      expect(await s.callsTo("ostrel_chat")).toEqual([]);
    }));

  test("the field grows with its text up to 160 px, then scrolls", () =>
    withChat({}, async ({ page }) => {
      const one = await field(page).evaluate((el) => el.getBoundingClientRect().height);
      await field(page).fill(Array.from({ length: 10 }, (_, i) => `line ${i}`).join("\n"));
      const height = await field(page).evaluate((el) => [el.getBoundingClientRect().height, el.scrollHeight]);
      expect(one).toBeLessThan(60);
      expect(height[0]).toBe(160);
      expect(height[1]).toBeGreaterThan(160);
    }));

  test("@ in an empty field opens the picker; browsing Projects and attaching a file puts it in the next message", () =>
    withChat(
      {
        "shell.fs.read_dir": { value: [{ name: "b.md", isDirectory: false, isFile: true }, { name: "app", isDirectory: true, isFile: false }, { name: "a.txt", isDirectory: false, isFile: true }] },
        "shell.fs.read_text_file": { value: "file body" },
      },
      async (s) => {
        const { page } = s;
        await field(page).press("@");
        const picker = page.getByRole("dialog", { name: "Attach file as context" });
        await picker.waitFor();
        expect(await field(page).inputValue()).toBe("");
        expect(await picker.locator(".vantel-picker-path").innerText()).toContain("~/Projects");
        expect(await picker.locator("button[title='Up one directory']").isDisabled()).toBe(true);
        await picker.locator(".vantel-picker-row").first().waitFor();
        expect(await picker.locator(".vantel-picker-row").allInnerTexts()).toEqual([expect.stringMatching(/^app\s+dir$/), "a.txt", "b.md"]);
        expect((await s.callsTo("shell.fs.read_dir")).map((c) => c.args)).toEqual([{ path: "Projects" }]);
        await shot(page, "chat-picker");
        await picker.locator(".vantel-picker-row:has-text('b.md')").click();
        await picker.waitFor({ state: "detached" });
        expect((await s.callsTo("shell.fs.read_text_file")).map((c) => c.args)).toEqual([{ path: "Projects/b.md" }]);
        expect(await toasts(page)).toContain("success: Attached b.md");
        const chip = page.locator(".vantel-composer .vantel-chip");
        expect(await chip.innerText()).toMatch(/FILE\s*b\.md/);
        expect(await chip.getAttribute("title")).toBe("Projects/b.md");
        expect(await field(page).getAttribute("placeholder")).toBe("Message with 1 attached…");
        expect(await storeField(page, "context", "recentFiles")).toEqual([{ path: "Projects/b.md", ts: expect.any(Number) }]);

        await field(page).fill("@ is fine here");
        await field(page).press("Enter");
        await expect.poll(() => engineContents(s)).toEqual(['<context>\n<file path="Projects/b.md" bytes="9">\nfile body\n</file>\n</context>\n\n@ is fine here']);
        await expect.poll(() => page.locator(".vantel-composer .vantel-chip").count()).toBe(0);
        expect(await page.locator(".vantel-turn[data-role='user'] .vantel-chip").getAttribute("title")).toBe("file · 9 bytes");
      },
    ));

  test("a failed read shows the error and leaves the picker open; a file already attached is not attached twice", () =>
    withChat({ "shell.fs.read_text_file": { error: "not allowed: Projects/../.ssh/id" } }, async (s) => {
      const { page } = s;
      await page.evaluate(() => {
        const w = window as unknown as { __chat: Record<string, { getState(): Record<string, (...a: unknown[]) => void> }> };
        w.__chat.context.getState().noteRecentFile("Projects/secret.txt");
        w.__chat.context.getState().add({ kind: "file", id: "file_x", path: "Projects/here.md", display: "here.md", content: "x", bytes: 1, pinned: false });
        w.__chat.context.getState().noteRecentFile("Projects/here.md");
      });
      await page.click("button[title='Attach file (@)']");
      const picker = page.getByRole("dialog", { name: "Attach file as context" });
      await picker.waitFor();
      expect(await picker.locator("[role='tab'][aria-selected='true']").innerText()).toMatch(/^Recent/);
      expect(await picker.locator(".vantel-picker-row:has-text('here.md')").isDisabled()).toBe(true);
      await picker.locator(".vantel-picker-row:has-text('secret.txt')").click();
      await expect.poll(() => toasts(page)).toContain("error: Read failed: not allowed: Projects/../.ssh/id");
      expect(await picker.isVisible()).toBe(true);
      await picker.getByPlaceholder("Filter recent files").fill("zzz");
      expect(await picker.locator(".vantel-empty-line").innerText()).toBe("No matches");
    }));

  test("a file larger than 5 MiB is refused with the reason and never read", () =>
    withChat(
      {
        "shell.fs.stat": { value: { isDirectory: false, isFile: true, size: 300 * 1024 * 1024 } },
        "shell.fs.read_text_file": { value: "never read" },
      },
      async (s) => {
        const { page } = s;
        await page.evaluate(() => {
          const w = window as unknown as { __chat: Record<string, { getState(): Record<string, (...a: unknown[]) => void> }> };
          w.__chat.context.getState().noteRecentFile("Projects/huge.log");
        });
        await page.click("button[title='Attach file (@)']");
        const picker = page.getByRole("dialog", { name: "Attach file as context" });
        await picker.waitFor();
        await picker.locator(".vantel-picker-row:has-text('huge.log')").click();
        await expect.poll(() => toasts(page)).toContain("error: Read failed: huge.log is larger than 5 MiB");
        expect((await s.callsTo("shell.fs.stat")).map((c) => c.args)).toEqual([{ path: "Projects/huge.log" }]);
        expect(await s.callsTo("shell.fs.read_text_file")).toEqual([]);
        expect(await page.locator(".vantel-composer .vantel-chip").count()).toBe(0);
      },
    ));

  test("pinned files from storage come first with the pinned style, stay after a send and leave with Unpin; other kinds show their labels", async () => {
    const pinned = { kind: "file", id: "file_p", path: "Projects/notes.md", display: "notes.md", content: "N", bytes: 1, pinned: true };
    const session = await openPage(browser, {
      dist: CHAT_DIST,
      answers: answers([conv]),
      storage: { "vantel.chatcontext": JSON.stringify({ state: { pinned: [pinned], recentFiles: [] }, version: 0 }) },
      waitFor: ".vantel-clist[data-ready='true']",
    });
    try {
      const { page } = session;
      await page.evaluate(() => {
        const w = window as unknown as { __chat: Record<string, { getState(): Record<string, (...a: unknown[]) => void> }> };
        w.__chat.context.getState().add({ kind: "terminal", id: "term_1", display: "terminal · last 40", content: "x", lines: 40, capturedAt: 1 });
        w.__chat.context.getState().add({ kind: "snippet", id: "snip_1", display: "web · example.org", content: "URL: https://example.org" });
      });
      const chips = page.locator(".vantel-composer .vantel-chip");
      expect(await chips.evaluateAll((els) => els.map((el) => [el.getAttribute("data-kind"), el.classList.contains("vantel-chip-pinned"), el.querySelector(".vantel-chip-label")?.textContent]))).toEqual([
        ["file", true, "notes.md"],
        ["terminal", false, "terminal · 40 lines"],
        ["snippet", false, "snippet · 24b"],
      ]);
      expect(await page.locator(".vantel-composer .vantel-chip[data-kind='terminal'] .vantel-chip-kind").textContent()).toBe("term");
      await field(page).fill("go");
      await field(page).press("Enter");
      await expect.poll(() => chips.count()).toBe(1);
      await page.click(".vantel-composer button[title='Unpin']");
      await expect.poll(() => chips.count()).toBe(0);
      expect(await page.evaluate(() => JSON.parse(localStorage.getItem("vantel.chatcontext")!).state.pinned)).toEqual([]);
      expect(await session.collectProblems()).toEqual([]);
    } finally {
      await session.close();
    }
  });
});
