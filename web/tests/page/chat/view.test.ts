import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, shot, type PageSession } from "../harness";
import { answers, clipboard, conversation, emitAll, openChat, storeField, storedTurn, toasts } from "./fixtures";
import { buildChatPage, CHAT_DIST } from "./pageBuild";

let browser: Browser;
beforeAll(async () => {
  await buildChatPage();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const conv = conversation("conv_a", { title: "New conversation" });
const stored = (id: string, role: string, content: string) => ({ ...storedTurn("conv_a", 0, role, content), id });

async function withChat(extra: Parameters<typeof answers>[1], body: (s: PageSession) => Promise<void>, list = [conv]) {
  const session = await openChat(browser, answers(list, extra));
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

async function send(page: Page, text: string) {
  const field = page.locator(".vantel-composer-input");
  await field.fill(text);
  await field.press("Enter");
}

const ANSWER = [
  "Here is the fix: use `npm ci`.",
  "",
  "```bash",
  "npm ci",
  "npm test",
  "```",
  "",
  "<b>raw html</b> stays text.",
  "",
  "| a | b |",
  "|---|---|",
  "| 1 | 2 |",
].join("\n");

describe("a streamed run", () => {
  test("reasoning, a tool card with its risk, the answer in Markdown; stored at the end with its id, and the conversation titled", () =>
    withChat({ db_append_turn: { value: stored("turn_u1", "user", "Fix the CI") } }, async (s) => {
      const { page } = s;
      await send(page, "Fix the CI");
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      await expect.poll(async () => (await s.callsTo("ostrel_chat")).length).toBe(1);
      const [chat] = await s.callsTo("ostrel_chat");
      expect(chat.args).toEqual({ messages: [{ role: "user", content: "Fix the CI" }], model: null });

      // The answer is stored from the run's start, and rewritten whole at its end.
      await s.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "") });
      await emitAll(page, [
        { type: "session.start", seq: 1, variant: "balanced-7b" },
        { type: "thinking.delta", seq: 2, text_chunk: "Looking at the logs" },
        { type: "tool.invoke", seq: 3, tool_id: "t-3", name: "git_push", args: { remote: "origin" } },
      ]);
      await page.waitForSelector("[data-live='reasoning']:has-text('DraxeLM is thinking')");
      const card = page.locator(".vantel-tool[data-tool-id='t-3']");
      expect(await card.getAttribute("data-status")).toBe("running");
      expect(await card.locator(".vantel-risk").innerText()).toBe("DANGEROUS");
      expect(await card.locator(".vantel-tool-args").innerText()).toBe('{"remote":"origin"}');
      await emitAll(page, [
        { type: "tool.result", seq: 4, tool_id: "t-3", status: "ok", result: { pushed: true }, duration_ms: 41 },
        ...ANSWER.match(/[\s\S]{1,7}/g)!.map((text_chunk, i) => ({ type: "answer.delta", seq: 5 + i, text_chunk })),
        { type: "telemetry.tick", seq: 200, tokens_per_sec: 30, ttft_ms: 90, cost_usd: 0 },
        { type: "session.end", seq: 201 },
      ]);
      await page.waitForSelector(".vantel-tool[data-tool-id='t-3'][data-status='complete']");
      expect(await card.locator(".vantel-tool-ms").innerText()).toBe("41ms");
      await shot(page, "chat-view-live");

      await s.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", ANSWER) });
      await emitAll(page, [], true);
      const answer = page.locator(".vantel-turn[data-turn-id='turn_a1']");
      await answer.waitFor();
      const appended = (await s.callsTo("db_append_turn")).map((c) => c.args);
      expect(appended[1]).toEqual({ conversationId: "conv_a", role: "assistant", content: "", reasoning: null, metaJson: '{"inProgress":true}' });
      const rewritten = (await s.callsTo("db_update_turn")).map((c) => c.args);
      expect(rewritten.at(-1)).toEqual({ turnId: "turn_a1", content: ANSWER, reasoning: "Looking at the logs", metaJson: null });
      await expect.poll(async () => (await s.callsTo("db_rename_conversation")).map((c) => c.args)).toEqual([{ id: "conv_a", title: "Fix the CI" }]);

      // Markdown: inline code, a highlighted block with its toolbar, a table; raw HTML shown as text.
      expect(await answer.locator(".vantel-md-inline-code").innerText()).toBe("npm ci");
      expect(await answer.locator(".vantel-codeblock-lang").innerText()).toBe("bash");
      expect(await answer.locator(".vantel-codeblock code .hljs-built_in, .vantel-codeblock code span").count()).toBeGreaterThan(0);
      expect(await answer.locator("table td").allInnerTexts()).toEqual(["1", "2"]);
      expect(await answer.locator("b").count()).toBe(0);
      expect(await answer.innerText()).toContain("<b>raw html</b> stays text.");
      // Tool cards stay with the turn on screen.
      expect(await answer.locator(".vantel-tool[data-tool-id='t-3']").count()).toBe(1);
      await shot(page, "chat-view-done");

      await answer.locator("button[title='Copy code block']").click();
      await expect.poll(() => clipboard(page)).toBe("npm ci\nnpm test");
      await expect.poll(() => toasts(page)).toContain("success: Code copied");
      await answer.locator("button[title='Copy turn text']").click();
      await expect.poll(() => clipboard(page)).toBe(ANSWER);
    }));

  test("the animations of a run's tool card and turns, once cancelled, hold no timeline, so nothing keeps them", async () => {
    // Every animation the page makes, by either of the two ways there are.
    const spy = `(() => {
      const made = (window.__animations = []);
      const animate = Element.prototype.animate;
      Element.prototype.animate = function (...args) { const a = animate.apply(this, args); made.push(a); return a; };
      const Native = window.Animation;
      window.Animation = new Proxy(Native, { construct(target, args, newTarget) {
        const a = Reflect.construct(target, args, newTarget); made.push(a); return a;
      } });
    })();`;
    const session = await openPage(browser, {
      dist: CHAT_DIST,
      answers: answers([conv], { db_append_turn: { value: stored("turn_u1", "user", "Look") } }),
      waitFor: ".vantel-clist[data-ready='true']",
      reducedMotion: "no-preference",
      initScript: spy,
    });
    try {
      const { page } = session;
      await send(page, "Look");
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "") });
      await emitAll(page, [
        { type: "session.start" },
        { type: "tool.invoke", tool_id: "t-1", name: "read_file", args: { path: "notes.txt" } },
      ]);
      await page.waitForSelector(".vantel-tool[data-tool-id='t-1']");
      await emitAll(page, [
        { type: "tool.result", tool_id: "t-1", status: "ok", result: "one", duration_ms: 3 },
        { type: "answer.delta", text_chunk: "Read it." },
        { type: "session.end" },
      ]);
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "Read it.") });
      await emitAll(page, [], true);
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_a1'] .vantel-tool[data-tool-id='t-1']");
      const held = () =>
        page.evaluate(() => {
          const made = (window as unknown as { __animations: Animation[] }).__animations;
          return {
            made: made.length,
            running: made.filter((a) => a.playState === "running" || a.playState === "paused").length,
            cancelledWithTimeline: made.filter((a) => a.playState === "idle" && a.timeline !== null).length,
          };
        });
      await expect.poll(async () => (await held()).running, { timeout: 5000 }).toBe(0);
      const after = await held();
      expect(after.made).toBeGreaterThan(0);
      expect(after.cancelledWithTimeline).toBe(0);
      expect(await session.collectProblems()).toEqual([]);
    } finally {
      await session.close();
    }
  });

  test("until the Markdown chunk has arrived the answer shows as plain paragraphs of its text, then as Markdown in place", async () => {
    let release!: () => void;
    const arrived = new Promise<void>((resolve) => (release = resolve));
    const session = await openPage(browser, {
      dist: CHAT_DIST,
      answers: answers([conv], { db_append_turn: { value: stored("turn_u1", "user", "Go") } }),
      waitFor: ".vantel-clist[data-ready='true']",
      hold: (pathname) => (pathname.includes("/MarkdownRenderer-") ? arrived : undefined),
    });
    try {
      const { page } = session;
      await send(page, "Go");
      const text = "Run **this** first:\n`npm ci`\n\n<b>then</b> the tests";
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "") });
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: text }, { type: "session.end" }]);
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", text) });
      await emitAll(page, [], true);
      const turn = page.locator(".vantel-turn[data-turn-id='turn_a1'] .vantel-md");
      await turn.waitFor();
      expect(await turn.getAttribute("class")).toContain("vantel-md-plain");
      expect(await turn.locator("p").allTextContents()).toEqual(["Run **this** first:\n`npm ci`", "<b>then</b> the tests"]);
      release();
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_a1'] .vantel-md:not(.vantel-md-plain) strong");
      expect(await turn.locator("strong").innerText()).toBe("this");
      expect(await turn.locator(".vantel-md-inline-code").innerText()).toBe("npm ci");
      expect(await turn.locator("b").count()).toBe(0);
      expect(await session.collectProblems()).toEqual([]);
    } finally {
      release();
      await session.close();
    }
  });

  test("the typewriter types a long answer out and the finished turn shows it whole", () =>
    withChat({ db_append_turn: { value: stored("turn_u1", "user", "Long") } }, async (s) => {
      const { page } = s;
      await send(page, "Long");
      const long = "word ".repeat(400);
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      await s.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "") });
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: long }]);
      const live = page.locator("[data-live='answer']");
      await live.waitFor();
      await page.waitForSelector(".vantel-caret", { state: "attached" });
      const shown = Number(await live.getAttribute("data-shown"));
      expect(shown).toBeLessThan(long.length);
      await expect.poll(async () => Number(await live.getAttribute("data-shown"))).toBeGreaterThan(shown);
      await s.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", long.trim()) });
      await emitAll(page, [], true);
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_a1']");
      expect(await page.locator("[data-live='answer']").count()).toBe(0);
      expect((await page.locator(".vantel-turn[data-turn-id='turn_a1'] .vantel-md").innerText()).trim()).toBe(long.trim());
    }));

  test("trust marks every card of the tool at once; a failed tool opens its error inspector", () =>
    withChat({}, async (s) => {
      const { page } = s;
      await send(page, "go");
      await emitAll(page, [
        { type: "session.start" },
        { type: "tool.invoke", tool_id: "t-1", name: "execute_shell", args: { cmd: "x".repeat(80) } },
        { type: "tool.invoke", tool_id: "t-2", name: "execute_shell", args: { c: 1 } },
        { type: "tool.invoke", tool_id: "t-3", name: "mystery_tool", args: {} },
        { type: "tool.result", tool_id: "t-2", status: "fail", result: "permission denied", duration_ms: 3 },
      ]);
      const first = page.locator(".vantel-tool[data-tool-id='t-1']");
      expect(await first.locator(".vantel-tool-args").innerText()).toBe(`${'{"cmd":"'}${"x".repeat(71)}…`);
      expect(await page.locator(".vantel-tool[data-tool-id='t-3'] .vantel-risk").innerText()).toBe("UNCLASSIFIED");
      const failed = page.locator(".vantel-tool[data-tool-id='t-2']");
      await failed.locator("[data-section='error'] pre").waitFor();
      expect(await failed.locator("[data-section='error'] pre").innerText()).toBe("permission denied");

      await first.locator(".vantel-risk").click();
      await expect.poll(() => page.locator(".vantel-risk:text('✓ trusted')").count()).toBe(2);
      expect(await first.getAttribute("class")).toContain("vantel-tool-trusted");
      expect(await first.locator(".vantel-risk").getAttribute("title")).toBe("dangerous · trusted (click to remove trust)");
      expect(await storeField(page, "policy", "approved")).toEqual(["execute_shell"]);
      // The badge toggles trust without opening the card.
      expect(await failed.locator("[data-section='error']").count()).toBe(1);
    }));
});

describe("when the engine cannot start", () => {
  test("the fallback pill stays through the dry run's session; Retry waits for the run to end and resends", () =>
    withChat({ ostrel_chat: { error: "ostrel not found at /home/op/.venv/bin/ostrel" } }, async (s) => {
      const { page } = s;
      await send(page, "Hello");
      const pill = page.locator(".vantel-pill[data-code='OSTREL_UNAVAILABLE']");
      await pill.waitFor();
      expect(await pill.locator(".vantel-pill-message").innerText()).toBe(
        "ostrel unavailable: ostrel not found at /home/op/.venv/bin/ostrel — falling back to mock",
      );
      await expect.poll(async () => (await s.callsTo("start_dry_run")).map((c) => c.args)).toEqual([{ prompt: "Hello" }]);
      await emitAll(page, [{ type: "session.start", variant: "dry-run" }, { type: "answer.delta", text_chunk: "mock answer" }]);
      // Events are folded at the next frame: wait for the dry run to show.
      await page.waitForSelector("[data-live='answer']");
      expect(await pill.count()).toBe(1);
      expect(await pill.locator("button[title='Resend the last user message']").isDisabled()).toBe(true);
      await shot(page, "chat-fallback");
      await emitAll(page, [{ type: "session.end" }], true);
      await page.waitForSelector(".vantel-turn[data-role='assistant']");
      await s.setAnswer("ostrel_chat", { value: null });
      await pill.locator("button[title='Resend the last user message']").click();
      await expect.poll(async () => (await s.callsTo("ostrel_chat")).length).toBe(2);
      await pill.waitFor({ state: "detached" });
      expect(await page.locator(".vantel-turn-text").allInnerTexts()).toEqual(["Hello"]);
    }));
});

describe("turn counts", () => {
  test("after a Retry the row and the status bar count what is stored, the dropped exchange too", () =>
    withChat(
      { ostrel_chat: { error: "ostrel not found at /home/op/.venv/bin/ostrel" }, db_append_turn: { value: stored("turn_u1", "user", "Hello") } },
      async (s) => {
        const { page } = s;
        const counts = async () => ({
          row: await page.textContent(".vantel-crow-active .vantel-crow-count"),
          bar: await page.locator(".vantel-test-statusbar span[title]", { hasText: /turns?$/ }).textContent(),
        });
        await page.evaluate(() =>
          (window as unknown as { __chat: { statusBar: { setState(v: object): void } } }).__chat.statusBar.setState({ shown: true }),
        );
        await send(page, "Hello");
        const pill = page.locator(".vantel-pill[data-code='OSTREL_UNAVAILABLE']");
        await pill.waitFor();
        await expect.poll(async () => (await s.callsTo("db_append_turn")).length).toBe(1);
        await s.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "mock answer") });
        await emitAll(page, [{ type: "session.start", variant: "dry-run" }, { type: "answer.delta", text_chunk: "mock answer" }]);
        await page.waitForSelector("[data-live='answer']");
        await emitAll(page, [{ type: "session.end" }], true);
        await page.waitForSelector(".vantel-turn[data-role='assistant']");
        await expect.poll(async () => (await s.callsTo("db_append_turn")).length).toBe(2);
        await expect.poll(counts).toEqual({ row: "2", bar: "2 turns" });

        // The resend takes the exchange off the screen; the store keeps it and stores the message again.
        await s.setAnswer("db_append_turn", { value: stored("turn_u2", "user", "Hello") });
        await s.setAnswer("ostrel_chat", { value: null });
        await pill.locator("button[title='Resend the last user message']").click();
        await expect.poll(async () => (await s.callsTo("db_append_turn")).length).toBe(3);
        expect(await page.locator(".vantel-turn-text").allInnerTexts()).toEqual(["Hello"]);
        await expect.poll(counts).toEqual({ row: "3", bar: "3 turns" });
        expect(await page.locator(".vantel-test-statusbar span", { hasText: /turns?$/ }).getAttribute("title")).toBe(
          "Turns stored in this conversation",
        );
      },
    ));
});

describe("error pills", () => {
  test("a recoverable error leaves by itself unless pointed at; a fatal one stays without Retry; a retryable one offers it", () =>
    withChat({}, async (s) => {
      const { page } = s;
      await emitAll(page, [
        { type: "error.surface", code: "input", veil_message: "bad request", recoverable: true },
        { type: "error.surface", code: "config", veil_message: "no model configured", recoverable: false },
        { type: "error.surface", code: "cancelled", veil_message: "run cancelled", recoverable: true },
      ]);
      const pill = (code: string) => page.locator(`.vantel-pill[data-code='${code}']`);
      await pill("input").waitFor();
      expect(await pill("config").getAttribute("class")).toContain("vantel-pill-fatal");
      expect(await pill("config").locator("button[title='Resend the last user message']").count()).toBe(0);
      expect(await pill("cancelled").locator("button[title='Resend the last user message']").count()).toBe(1);
      await pill("input").hover();
      await page.waitForTimeout(6500);
      expect(await pill("input").count()).toBe(1);
      await page.mouse.move(5, 5);
      await pill("input").waitFor({ state: "detached", timeout: 10_000 });
      expect(await page.locator(".vantel-pill").count()).toBe(2);
      await pill("config").locator("button[title='Dismiss']").click();
      await pill("config").waitFor({ state: "detached" });
      expect(await storeField(page, "chat", "errors")).toEqual([expect.objectContaining({ code: "cancelled" })]);
    }));
});

describe("store failures", () => {
  test("a turn the store refuses shows one pill with the store's text and its mark; Retry stores it once", () =>
    withChat({ db_append_turn: { error: "db: database or disk is full" } }, async (s) => {
      const { page } = s;
      await send(page, "Keep this");
      const pill = page.locator(".vantel-pill[data-code='store']");
      await pill.waitFor();
      expect(await pill.locator(".vantel-pill-message").innerText()).toBe("Not saved: db: database or disk is full");
      const turn = page.locator(".vantel-turn-user");
      await turn.locator(".vantel-turn-unsaved").waitFor();
      expect(await turn.locator(".vantel-turn-unsaved").innerText()).toBe("Not saved");
      await shot(page, "store-failure");

      await s.setAnswer("db_append_turn", { value: stored("turn_u1", "user", "Keep this") });
      await pill.locator("button[title='Store the turns not saved']").click();
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      expect(await page.locator(".vantel-turn-unsaved").count()).toBe(0);
      await pill.waitFor({ state: "detached" });
      const appended = (await s.callsTo("db_append_turn")).map((call) => (call.args as { content: string }).content);
      // The failed attempt, then the one stored by the retry; nothing after it.
      expect(appended).toEqual(["Keep this", "Keep this"]);
    }));

  test("an error output of many lines shows its last line, with the whole text as the pill's detail", () =>
    withChat({}, async (s) => {
      const { page } = s;
      const traceback = ["Traceback (most recent call last):", '  File "engine.py", line 3', "", "ValueError: no model", ""].join("\n");
      await emitAll(page, [{ type: "error.surface", code: "runtime", veil_message: traceback, recoverable: false }]);
      const message = page.locator(".vantel-pill[data-code='runtime'] .vantel-pill-message");
      await message.waitFor();
      expect(await message.innerText()).toBe("ValueError: no model");
      expect(await message.getAttribute("title")).toBe(traceback);
    }));
});

describe("turn actions and controls", () => {
  test("stop while running sends the abort; nothing to stop says so", () =>
    withChat({}, async (s) => {
      const { page } = s;
      await send(page, "long job");
      await emitAll(page, [{ type: "session.start" }]);
      const stop = page.locator("button[title='Stop the running chat (sends SIGTERM)']");
      await stop.click();
      await expect.poll(async () => (await s.callsTo("ostrel_abort")).length).toBe(1);
      await expect.poll(() => toasts(page)).toContain("info: Stopping…");
      expect(await page.locator(".vantel-composer-input").isDisabled()).toBe(true);
      await s.setAnswer("ostrel_abort", { value: false });
      await stop.click();
      await expect.poll(() => toasts(page)).toContain("error: Nothing to stop");
      // The stopped engine's stream ends without a session end: the composer is usable again.
      await emitAll(page, [], true);
      await page.waitForSelector("button[title='Send (Enter)']");
      expect(await storeField(page, "chat", "status")).toBe("ended");
    }));

  test("fork and delete act on stored turns; a provisional turn fails with the store's text", () =>
    withChat(
      {
        db_get_turns: { value: [storedTurn("conv_a", 0, "user", "Q"), storedTurn("conv_a", 1, "assistant", "A")] },
        db_fork_conversation: { value: conversation("conv_f", { title: "Research · fork" }) },
        db_delete_turn: { value: "conv_a" },
      },
      async (s) => {
        const { page } = s;
        page.on("dialog", (dialog) => void dialog.accept());
        const answer = page.locator(".vantel-turn[data-turn-id='turn_conv_a_1']");
        await answer.waitFor();
        await s.setAnswer("db_get_turns", { value: [] });
        await answer.locator("button[title='Fork from this turn']").click();
        await expect.poll(() => toasts(page)).toContain("success: Forked from this turn · Research · fork");
        expect((await s.callsTo("db_fork_conversation")).map((c) => c.args)).toEqual([{ turnId: "turn_conv_a_1", newTitle: "Research · fork" }]);
        expect(await storeField(page, "conversations", "activeId")).toBe("conv_f");
        await page.waitForSelector(".vantel-conv-empty");

        await s.setAnswer("db_get_turns", { value: [storedTurn("conv_a", 0, "user", "Q")] });
        await page.click(".vantel-crow[data-id='conv_a'] .vantel-crow-title");
        await page.waitForSelector(".vantel-turn[data-turn-id='turn_conv_a_0']");
        await page.locator(".vantel-turn[data-turn-id='turn_conv_a_0'] button[title='Delete this turn (cannot be undone)']").click();
        await page.waitForSelector(".vantel-turn[data-turn-id='turn_conv_a_0']", { state: "detached" });
        expect((await s.callsTo("db_delete_turn")).map((c) => c.args)).toEqual([{ turnId: "turn_conv_a_0" }]);
        expect(await toasts(page)).toContain("info: Turn deleted");

        await s.setAnswer("db_append_turn", { error: "db: disk full" });
        await s.setAnswer("db_delete_turn", { error: "db: no turn turn-1" });
        await send(page, "unsaved");
        await page.locator(".vantel-turn[data-role='user'] button[title='Delete this turn (cannot be undone)']").click();
        await expect.poll(() => toasts(page)).toContain("error: Delete failed: db: no turn turn-1");
        expect(await page.locator(".vantel-turn-text").allInnerTexts()).toEqual(["unsaved"]);
      },
      [conversation("conv_a", { title: "Research" })],
    ));

  test("plan mode: the plan request, its response, and Execute plan sending execute", () =>
    withChat({}, async (s) => {
      const { page } = s;
      await page.click("button:text('PLAN')");
      expect(await page.locator("button:text('PLAN')").getAttribute("title")).toBe(
        "Plan mode ON · agent will draft a plan first and wait for 'execute'",
      );
      await send(page, "Deploy it");
      await expect.poll(async () => (await s.callsTo("ostrel_chat")).length).toBe(1);
      const [first] = await s.callsTo("ostrel_chat");
      expect((first.args as { messages: { content: string }[] }).messages[0].content).toMatch(/^\[PLAN MODE\]\n[\s\S]*\n\n---\n\nDeploy it$/);
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "1. read_file\n2. git_push" }, { type: "session.end" }], true);
      await expect.poll(() => page.locator(".vantel-turn-caption").allInnerTexts()).toEqual(["PLAN REQUEST", "PLAN RESPONSE"]);
      await page.click("button[title=\"Send 'execute' to the agent to run the plan above\"]");
      await expect.poll(async () => (await s.callsTo("ostrel_chat")).length).toBe(2);
      const second = (await s.callsTo("ostrel_chat"))[1].args as { messages: { role: string; content: string }[] };
      expect(second.messages.at(-1)).toEqual({ role: "user", content: "execute" });
      await expect.poll(() => page.locator(".vantel-execute-row").count()).toBe(0);
    }));

  test("scrolled far from the bottom, the jump button brings the newest turn back", () =>
    withChat(
      { db_get_turns: { value: Array.from({ length: 40 }, (_, i) => storedTurn("conv_a", i, i % 2 ? "assistant" : "user", `turn ${i}\n\n${"text ".repeat(40)}`)) } },
      async (s) => {
        const { page } = s;
        await page.waitForSelector(".vantel-turn[data-turn-id='turn_conv_a_39']");
        const scroller = page.locator(".vantel-conv-scroll");
        // A conversation opens at its newest turn.
        expect(await scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight)).toBeLessThan(120);
        // The operator turns the wheel up, far from the end.
        await scroller.hover();
        await page.mouse.wheel(0, -100_000);
        const jump = page.locator(".vantel-jump");
        await jump.waitFor();
        expect(await jump.innerText()).toContain("Jump to latest");
        await jump.click();
        await jump.waitFor({ state: "detached" });
        expect(await scroller.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight)).toBeLessThan(120);
      },
    ));
});

describe("images in an answer", () => {
  // A 1×1 GIF, served by a loopback server that counts what it is asked for.
  const PIXEL = Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64");

  test("a remote image is not requested until the operator clicks its placeholder, and then only that one", async () => {
    const requests: string[] = [];
    const server = createServer((req, res) => {
      requests.push(req.url ?? "");
      res.writeHead(200, { "Content-Type": "image/gif", "Cache-Control": "no-store" });
      res.end(PIXEL);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const port = (server.address() as AddressInfo).port;
    const remote = `http://127.0.0.1:${port}`;
    const session = await openPage(browser, {
      dist: CHAT_DIST,
      answers: answers([conv], { db_append_turn: { value: stored("turn_u1", "user", "Chart") } }),
      waitFor: ".vantel-clist[data-ready='true']",
      passOutside: (url) => url.origin === remote,
    });
    try {
      const { page } = session;
      await send(page, "Chart");
      const text = [
        `The chart: ![chart of the run](${remote}/pixel.gif?d=the%20conversation)`,
        "",
        `And another: ![second](${remote}/two.gif)`,
        "",
        "Our mark: ![mark](mark.svg)",
      ].join("\n");
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_u1']");
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", "") });
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: text }, { type: "session.end" }]);
      await session.setAnswer("db_append_turn", { value: stored("turn_a1", "assistant", text) });
      await emitAll(page, [], true);
      const turn = page.locator(".vantel-turn[data-turn-id='turn_a1'] .vantel-md:not(.vantel-md-plain)");
      await turn.waitFor();
      const held = turn.locator(".vantel-md-image-held");
      await expect.poll(() => held.count()).toBe(2);
      expect(await held.first().locator(".vantel-md-image-alt").innerText()).toBe("chart of the run");
      expect(await held.first().locator(".vantel-md-image-host").innerText()).toBe(`127.0.0.1:${port}`);
      expect(await held.first().getAttribute("title")).toBe(`Load image from 127.0.0.1:${port}`);
      // The program's own image shows at once, as before.
      const own = turn.locator("img[alt='mark']");
      await expect.poll(() => own.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
      // Give a fetch that should not happen every chance to happen.
      await page.waitForTimeout(500);
      expect(requests).toEqual([]);

      await held.first().click();
      const chart = turn.locator("img[alt='chart of the run']");
      await expect.poll(() => chart.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
      expect(requests).toEqual(["/pixel.gif?d=the%20conversation"]);
      expect(await held.count()).toBe(1);
      await page.waitForTimeout(300);
      expect(requests).toEqual(["/pixel.gif?d=the%20conversation"]);
      await shot(page, "chat-view-held-image");
      expect(await session.collectProblems()).toEqual([]);
    } finally {
      await session.close();
      server.close();
    }
  });
});
