// What the window says and where the cursor goes, on the whole page with the
// fake bridge: pills shown whole with their copy and advice, the second pill
// of a dry run that cannot start, the HUD on one line at narrow widths, the
// composer's focus after the actions that lead to it, and a conversation view
// that stays at its live end.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { answers, conversation, storedTurn } from "../chat/fixtures";
import { launch, openPage, shot, type AnswerTable, type PageSession } from "../harness";
import { emitEvents, THREE } from "./fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withShell(body: (s: PageSession) => Promise<void>, extra: AnswerTable = {}, viewport = { width: 1200, height: 800 }, list = THREE) {
  const session = await openPage(browser, { answers: answers(list, extra), waitFor: ".vantel-clist[data-ready='true']", viewport });
  await session.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: "https://vantel.test" });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

// Polls with room for a loaded machine: the default second is short there.
const patient = <T,>(probe: () => T | Promise<T>) => expect.poll(probe, { timeout: 10_000 });

const COMPOSER = ".vantel-composer-input";
const composerFocused = (page: Page) => page.evaluate((s) => document.activeElement === document.querySelector(s), COMPOSER);
const blur = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());

async function send(page: Page, text: string) {
  await page.locator(COMPOSER).fill(text);
  await page.locator(COMPOSER).press("Enter");
}

/** Whether the element's centre is the element itself (or inside it), not something over it. */
const free = (page: Page, selector: string) =>
  page.$eval(selector, (el) => {
    const box = el.getBoundingClientRect();
    const found = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return !!found && (found === el || el.contains(found));
  });

/** Whether the element's centre lies inside one of the error pills. */
const underPill = (page: Page, selector: string) =>
  page.$eval(selector, (el) => {
    const box = el.getBoundingClientRect();
    const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
    return [...document.querySelectorAll(".vantel-pill")].some((pill) => {
      const p = pill.getBoundingClientRect();
      return x >= p.left && x <= p.right && y >= p.top && y <= p.bottom;
    });
  });

describe("error pills", () => {
  const NOT_FOUND = `ostrel not found at /home/op/Projects/ostrel-kestrane/.venv/bin/ostrel${"/very/long/part".repeat(6)}`;
  const SIDECAR = "failed to spawn ostrel-engine sidecar: No such file or directory (os error 2)";

  test.each([
    { width: 1200, height: 800 },
    { width: 900, height: 700 },
  ])("without any engine at $width x $height: the whole first pill, its advice, its copy, and a second pill from the dry run", (viewport) =>
    withShell(
      async (s) => {
        const { page } = s;
        await send(page, "Hello");
        const first = page.locator(".vantel-pill[data-code='OSTREL_UNAVAILABLE']");
        const second = page.locator(".vantel-pill[data-code='DRY_RUN_UNAVAILABLE']");
        await second.waitFor();
        const message = `ostrel unavailable: ${NOT_FOUND} — falling back to mock`;
        expect(await first.locator(".vantel-pill-message").innerText()).toBe(message);
        // Whole: wrapped on more than one line and not cut.
        const lines = await first.locator(".vantel-pill-message").evaluate((el) => ({
          lines: Math.round(el.clientHeight / parseFloat(getComputedStyle(el).lineHeight)),
          cut: el.scrollHeight > el.clientHeight + 1 || el.scrollWidth > el.clientWidth + 1,
        }));
        expect(lines.lines).toBeGreaterThan(1);
        expect(lines.lines).toBeLessThanOrEqual(3);
        expect(lines.cut).toBe(false);
        expect(await first.locator(".vantel-pill-message").getAttribute("title")).toContain("Set OSTREL_BIN to the engine program's path");
        expect(await second.locator(".vantel-pill-message").innerText()).toBe(SIDECAR);
        // The second pill stays: it is fatal, without Retry.
        expect(await second.getAttribute("class")).toContain("vantel-pill-fatal");
        expect(await second.locator("button[title='Resend the last user message']").count()).toBe(0);
        expect(await page.textContent(".vantel-hud-status")).toBe("idle");
        await first.locator("button[title='Copy the full text']").click();
        await patient(() => page.evaluate(() => navigator.clipboard.readText())).toBe(message);
        await page.waitForTimeout(400);
        // The pills lie over the page: a control under a pill is out of reach
        // until the pill goes, and every other one stays free, beside the
        // pills inside the stack's box too.
        for (const selector of [".vantel-clist-new", ".vantel-panel-split", ".vantel-panel-close", ".vantel-rail-btn"]) {
          expect([selector, await free(page, selector)]).toEqual([selector, !(await underPill(page, selector))]);
        }
        await shot(page, `pills-no-engine-${viewport.width}`);
      },
      {
        ostrel_chat: { error: NOT_FOUND },
        start_dry_run: { error: SIDECAR },
      },
      viewport,
    ),
  );

  test("a send and a retry without any engine add no pills: the two there count them, and the first says on screen which setting to change", () =>
    withShell(
      async (s) => {
        const { page } = s;
        await send(page, "Hello");
        const first = page.locator(".vantel-pill[data-code='OSTREL_UNAVAILABLE']");
        const second = page.locator(".vantel-pill[data-code='DRY_RUN_UNAVAILABLE']");
        await second.waitFor();
        expect(await first.locator(".vantel-pill-advice").innerText()).toContain("Set OSTREL_BIN to the engine program's path");
        expect(await first.locator(".vantel-pill-count").count()).toBe(0);
        await send(page, "Hello again");
        await patient(() => second.locator(".vantel-pill-count").textContent()).toBe("×2");
        expect(await first.locator(".vantel-pill-count").textContent()).toBe("×2");
        const engineless = page.locator(".vantel-pill[data-code='OSTREL_UNAVAILABLE'], .vantel-pill[data-code='DRY_RUN_UNAVAILABLE']");
        expect(await engineless.count()).toBe(2);
        const workspaceTop = () => page.$eval(".vantel-body", (el) => el.getBoundingClientRect().top);
        const top = await workspaceTop();
        // Retry dismisses the pill it is on, so the notice comes back alone.
        await first.locator("button[title='Resend the last user message']").click();
        await patient(() => second.locator(".vantel-pill-count").textContent()).toBe("×3");
        // Once the dismissed pill has faded out, the same two are left and the
        // workspace under their band stands where it stood.
        await patient(() => engineless.count()).toBe(2);
        expect(await first.locator(".vantel-pill-count").count()).toBe(0);
        await patient(workspaceTop).toBe(top);
        await shot(page, "pills-counted");
      },
      {
        ostrel_chat: { error: NOT_FOUND },
        start_dry_run: { error: SIDECAR },
      },
    ));

  test("a message longer than three lines is cut at the third, and the copy gives all of it", () =>
    withShell(async (s) => {
      const { page } = s;
      const long = `Provider failed: ${"very long cause ".repeat(60)}end`;
      await emitEvents(s, [{ type: "error.surface", code: "provider", veil_message: long, recoverable: true }]);
      const pill = page.locator(".vantel-pill[data-code='provider']");
      await pill.waitFor();
      const box = await pill.locator(".vantel-pill-message").evaluate((el) => ({
        // The client height: the pill's layout animation scales its box for a moment.
        height: el.clientHeight,
        line: parseFloat(getComputedStyle(el).lineHeight),
        cut: el.scrollHeight > el.clientHeight,
      }));
      expect([box.height, box.line]).toEqual([box.line * 3, 16]);
      expect(box.cut).toBe(true);
      expect(await pill.locator(".vantel-pill-message").getAttribute("title")).toBe(long);
      await pill.locator("button[title='Copy the full text']").click();
      await patient(() => page.evaluate(() => navigator.clipboard.readText())).toBe(long);
    }));
});

describe("the HUD on one line", () => {
  const LONG_MODEL = "kestrane-supreme-reasoning-128k-v2.1a"; // 37 characters
  test.each([1200, 900, 800])("at %i px a long model name and hint are cut, with their full text in the tooltip", (width) =>
    withShell(
      async (s) => {
        const { page } = s;
        expect(LONG_MODEL).toHaveLength(37);
        await emitEvents(s, [
          { type: "session.start", variant: LONG_MODEL },
          { type: "agent.status", label: `Running execute_shell with a long command line ${"and more ".repeat(20)}` },
          { type: "telemetry.tick", tokens_per_sec: 1234567.8, ttft_ms: 9999999, cost_usd: 999999.9999 },
        ]);
        await page.waitForSelector(`.vantel-variant-name:text('${LONG_MODEL}')`);
        await page.waitForFunction(() => document.querySelector(".vantel-hud-cost")?.textContent === "$999999.9999");
        const hud = await page.$eval(".vantel-hud", (el) => ({
          height: el.getBoundingClientRect().height,
          bottom: el.getBoundingClientRect().bottom,
          status: document.querySelector(".vantel-statusbar")?.getBoundingClientRect().top ?? null,
          overflow: el.scrollWidth > el.clientWidth,
          lines: [...el.querySelectorAll<HTMLElement>(".vantel-hud-left > *, .vantel-hud-right > *")].map((part) => part.getBoundingClientRect().height <= 26),
        }));
        expect(hud.height).toBe(26);
        expect(hud.overflow).toBe(false);
        expect(hud.lines.every(Boolean)).toBe(true);
        if (hud.status !== null) expect(hud.bottom).toBeLessThanOrEqual(hud.status);
        if (width <= 900) {
          const name = page.locator(".vantel-variant > .vantel-variant-badge .vantel-variant-name");
          expect(await name.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
          await name.hover();
          expect(await name.getAttribute("title")).toBe(LONG_MODEL);
        }
        const hint = page.locator(".vantel-hud-hint");
        expect(await hint.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
        await hint.hover();
        expect(await hint.getAttribute("title")).toMatch(/^Live agent hint: Running execute_shell with a long command line/);
        await shot(page, `hud-one-line-${width}`);
      },
      {},
      { width, height: 700 },
    ),
  );
});

describe("the composer takes the focus", () => {
  const made = conversation("conv_new", { title: "New conversation" });

  test("after +, Ctrl+N, Escape on the palette and the picker, and attaching from the picker", () =>
    withShell(
      async (s) => {
        const { page } = s;
        await page.locator(".vantel-clist-new").click();
        await patient(() => composerFocused(page)).toBe(true);
        expect(await page.getAttribute(".vantel-clist-new", "title")).toBe("New conversation (Ctrl+N; Ctrl+Shift+N in the terminal)");

        await blur(page);
        await page.keyboard.press("Control+N");
        await patient(() => composerFocused(page)).toBe(true);
        expect((await s.callsTo("db_create_conversation")).length).toBe(2);

        await blur(page);
        await page.keyboard.press("Control+K");
        await page.waitForSelector("[role='dialog'][aria-label='Command palette']");
        await page.keyboard.press("Escape");
        await patient(() => composerFocused(page)).toBe(true);

        await page.locator(COMPOSER).press("@");
        const picker = page.getByRole("dialog", { name: "Attach file as context" });
        await picker.waitFor();
        await page.keyboard.press("Escape");
        await picker.waitFor({ state: "detached" });
        await patient(() => composerFocused(page)).toBe(true);

        await page.locator(COMPOSER).press("@");
        await picker.waitFor();
        await picker.locator(".vantel-picker-row:has-text('b.md')").click();
        await picker.waitFor({ state: "detached" });
        await patient(() => composerFocused(page)).toBe(true);
        await page.keyboard.type("typed after attaching");
        expect(await page.locator(COMPOSER).inputValue()).toBe("typed after attaching");
      },
      {
        db_create_conversation: { value: made },
        "shell.fs.read_dir": { value: [{ name: "b.md", isDirectory: false, isFile: true }] },
        "shell.fs.read_text_file": { value: "file body" },
      },
    ));
});

describe("the cursor stays where the operator types", () => {
  const running = (page: Page) => page.locator(".vantel-composer-stop").count();

  test("a run's end gives the cursor back to the composer, unless the operator put it elsewhere meanwhile", () =>
    withShell(async (s) => {
      const { page } = s;
      await send(page, "Hello");
      await emitEvents(s, [{ type: "session.start", variant: "v" }, { type: "answer.delta", text_chunk: "An answer." }]);
      await patient(() => running(page)).toBe(1);
      expect(await page.locator(COMPOSER).isDisabled()).toBe(true);
      await emitEvents(s, [{ type: "session.end", summary: {} }]);
      await patient(() => composerFocused(page)).toBe(true);
      await page.keyboard.type("next words");
      expect(await page.locator(COMPOSER).inputValue()).toBe("next words");

      await page.locator(COMPOSER).fill("");
      await send(page, "Again");
      await emitEvents(s, [{ type: "session.start", variant: "v" }]);
      await patient(() => running(page)).toBe(1);
      // Meanwhile the operator goes to the list's filter.
      const filter = page.locator(".vantel-clist-filter input");
      await filter.focus();
      await emitEvents(s, [{ type: "session.end", summary: {} }]);
      await patient(() => page.locator(COMPOSER).isDisabled()).toBe(false);
      // The composer's own return would come within the next frames.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))));
      expect(await filter.evaluate((el) => el === document.activeElement)).toBe(true);
    }));

  test("a panel opened from the palette or the rail takes the focus: the terminal, then the conversation's composer", () =>
    withShell(async (s) => {
      const { page } = s;
      const focusIn = (selector: string) => page.evaluate((sel) => !!document.activeElement?.closest(sel), selector);
      await blur(page);
      await page.keyboard.press("Control+K");
      await page.waitForSelector("[role='dialog'][aria-label='Command palette']");
      await page.keyboard.type("Open Terminal panel");
      await page.keyboard.press("Enter");
      await patient(() => focusIn("[data-panel-type='terminal']")).toBe(true);
      expect(await page.evaluate(() => document.activeElement?.className)).toContain("xterm-helper-textarea");
      // What the operator types next goes to the shell.
      await page.keyboard.type("ls");
      await patient(async () => (await s.callsTo("pty_write")).length).toBeGreaterThan(0);

      await page.locator(".vantel-rail-btn[data-tab='conversation']").click();
      await patient(() => composerFocused(page)).toBe(true);
    }));

  test.each([
    { width: 1200, height: 800 },
    { width: 900, height: 700 },
  ])("toasts at $width x $height leave the composer's Send free", (viewport) =>
    withShell(
      async (s) => {
        const { page } = s;
        for (let i = 0; i < 3; i++) await page.locator(".vantel-clist-new").click();
        await patient(() => page.locator(".vantel-toast").count()).toBe(3);
        await page.locator(COMPOSER).fill("ready to send");
        expect(await free(page, ".vantel-composer-send")).toBe(true);
        await shot(page, `toasts-send-${viewport.width}`);
      },
      { db_create_conversation: { error: "db: database is locked" } },
      viewport,
    ),
  );

  test("the file picker's arrows, Enter and Escape work from the moment it opens, before its field has the focus", () =>
    withShell(
      async (s) => {
        const { page } = s;
        const picker = page.getByRole("dialog", { name: "Attach file as context" });
        const highlighted = () => picker.locator(".vantel-picker-row[data-highlighted='true']").innerText();
        await page.locator(COMPOSER).press("@");
        await picker.locator(".vantel-picker-row").nth(2).waitFor();
        await blur(page);
        // Folders first: docs, a.md, b.md; the first row is highlighted.
        expect(await highlighted()).toContain("docs");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        await page.keyboard.press("ArrowDown");
        expect(await highlighted()).toContain("b.md");
        await page.keyboard.press("ArrowUp");
        expect(await highlighted()).toContain("a.md");
        await page.keyboard.press("Enter");
        await picker.waitFor({ state: "detached" });
        await patient(() => page.locator(".vantel-composer-chips .vantel-chip-label").allInnerTexts()).toEqual(["a.md"]);
        await patient(() => composerFocused(page)).toBe(true);

        // Enter on a folder opens it; Escape closes the picker. The picker
        // opens on the recent files now, so the operator turns to Browse.
        await page.locator(COMPOSER).press("@");
        await picker.getByRole("tab", { name: "Browse" }).click();
        await picker.locator(".vantel-picker-row").nth(2).waitFor();
        await blur(page);
        expect(await highlighted()).toContain("docs");
        await page.keyboard.press("Enter");
        await patient(async () => (await s.callsTo("shell.fs.read_dir")).map((call) => (call.args as { path?: string }).path).at(-1)).toBe("Projects/docs");
        await page.keyboard.press("Escape");
        await picker.waitFor({ state: "detached" });
        await patient(() => composerFocused(page)).toBe(true);
      },
      {
        "shell.fs.read_dir": {
          value: [
            { name: "b.md", isDirectory: false, isFile: true },
            { name: "docs", isDirectory: true, isFile: false },
            { name: "a.md", isDirectory: false, isFile: true },
          ],
        },
        "shell.fs.stat": { value: { size: 9 } },
        "shell.fs.read_text_file": { value: "file body" },
      },
    ));
});

describe("the conversation view follows the run", () => {
  const turns = Array.from({ length: 12 }, (_, i) => storedTurn("conv_a", i, i % 2 ? "assistant" : "user", `Turn ${i}\n\n${"A line of text. ".repeat(30)}`));
  const list = [conversation("conv_a", { title: "Long one", turn_count: 12 })];
  const SCROLL = ".vantel-conv-scroll";
  const atEnd = (page: Page) => page.$eval(SCROLL, (el) => el.scrollHeight - el.scrollTop - el.clientHeight < 2);
  const withLong = (body: (s: PageSession) => Promise<void>) => withShell(body, { db_get_turns: { value: turns } }, { width: 1200, height: 800 }, list);
  // The operator turns the wheel up over the view, far from the end.
  const wheelAway = async (page: Page) => {
    await page.hover(SCROLL);
    await page.mouse.wheel(0, -100_000);
  };

  test("a tall reasoning block keeps the live end in view; scrolled away, the jump button shows as the run grows", () =>
    withLong(async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-turn");
      await patient(() => atEnd(page)).toBe(true);
      await emitEvents(s, [
        { type: "session.start", variant: "v" },
        { type: "thinking.delta", text_chunk: "Reasoning at length. ".repeat(400) },
        { type: "tool.invoke", tool_id: "t-1", name: "read_file", args: { path: "a" } },
      ]);
      await page.waitForSelector(".vantel-tool[data-tool-id='t-1']");
      await patient(() => atEnd(page)).toBe(true);
      expect(await page.locator(".vantel-jump").count()).toBe(0);
      // The operator scrolls away with the wheel; the run goes on below the fold.
      await wheelAway(page);
      await patient(() => page.$eval(SCROLL, (el) => el.scrollTop)).toBeLessThan(50);
      await page.locator(".vantel-jump").waitFor();
      await emitEvents(s, [{ type: "answer.delta", text_chunk: "The answer. ".repeat(200) }]);
      await page.waitForSelector("[data-live='answer']");
      await page.waitForTimeout(300);
      expect(await page.$eval(SCROLL, (el) => el.scrollTop)).toBeLessThan(50);
      expect(await page.locator(".vantel-jump").innerText()).toContain("Jump to live");
      await page.locator(".vantel-jump").click();
      await patient(() => atEnd(page)).toBe(true);
      await page.locator(".vantel-jump").waitFor({ state: "detached" });
    }));

  test("a position the web view moves by itself, late layout and a new run keep the view at its end; only the operator's wheel leaves it", () =>
    withLong(async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-turn");
      await patient(() => atEnd(page)).toBe(true);
      await emitEvents(s, [
        { type: "session.start", variant: "v" },
        { type: "answer.delta", text_chunk: "Live answer. ".repeat(100) },
      ]);
      await page.waitForSelector("[data-live='answer']");
      // The web view puts the scroller at its top by itself (its body hidden
      // and shown again, content laid out anew): no operator, no leaving.
      await page.$eval(SCROLL, (el) => {
        el.scrollTop = 0;
      });
      // Late layout: something in the last turn grows by a screen and more.
      await page.$eval(".vantel-conv-column > .vantel-turn:last-of-type", (el) => {
        const late = document.createElement("div");
        late.style.height = "1500px";
        late.className = "late-layout";
        el.appendChild(late);
      });
      await patient(() => atEnd(page)).toBe(true);
      expect(await page.locator(".vantel-jump").count()).toBe(0);
      // The operator's wheel up leaves the end, and the jump shows.
      await wheelAway(page);
      await page.locator(".vantel-jump").waitFor();
      const top = await page.$eval(SCROLL, (el) => el.scrollTop);
      await emitEvents(s, [{ type: "answer.delta", text_chunk: "More of it. ".repeat(100) }]);
      await patient(() => page.$eval("[data-live='answer']", (el) => Number(el.getAttribute("data-shown")))).toBeGreaterThan(1300);
      expect(await page.$eval(SCROLL, (el) => el.scrollTop)).toBe(top);
      // A new run the operator starts puts the view back at its live end.
      await emitEvents(s, [{ type: "session.end", summary: {} }]);
      await patient(() => page.locator(COMPOSER).isDisabled()).toBe(false);
      await send(page, "And now?");
      await patient(() => atEnd(page)).toBe(true);
      await page.locator(".vantel-jump").waitFor({ state: "detached" });
    }));

  test("a panel mounted again opens at its live end", () =>
    withLong(async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-turn");
      await emitEvents(s, [
        { type: "session.start", variant: "v" },
        { type: "answer.delta", text_chunk: "Live answer. ".repeat(200) },
      ]);
      await page.waitForSelector("[data-live='answer']");
      // Another tab and back remounts the panels.
      await page.locator(".vantel-rail-btn[data-tab='tools']").click();
      await page.waitForSelector(".vantel-tab-title:text('Tools')");
      await page.locator(".vantel-rail-btn[data-tab='conversation']").click();
      await page.waitForSelector("[data-live='answer']");
      await patient(() => atEnd(page)).toBe(true);
      expect(await page.locator(".vantel-jump").count()).toBe(0);
      // A second panel, a copy of the first, opens at the live end too.
      await page.keyboard.press("Control+Backslash");
      await patient(() => page.locator(SCROLL).count()).toBe(2);
      await patient(() => page.$$eval(SCROLL, (els) => els.map((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 2))).toEqual([true, true]);
    }));
});
