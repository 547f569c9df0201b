// What the operator types lands in the conversation it was typed for, and a
// send leaves the composer only once it has started: the chat path's page
// with the store's answers held back, so that keys arrive before and after
// each answer.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, openPage, type PageSession } from "../harness";
import { answers, conversation, emitAll, openChat, storeField, storedTurn, toasts } from "./fixtures";
import { buildChatPage, CHAT_DIST } from "./pageBuild";

let browser: Browser;
beforeAll(async () => {
  await buildChatPage();
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const old = conversation("conv_old", { title: "Old talk" });
const fresh = conversation("conv_new");

const field = (page: Page) => page.locator(".vantel-composer-input");
const sentQuestions = async (s: PageSession) =>
  (await s.callsTo("ostrel_chat")).map((c) => (c.args as { messages: { content: string }[] }).messages.at(-1)!.content);
const storedUserTurns = async (s: PageSession) =>
  (await s.callsTo("db_append_turn"))
    .map((c) => c.args as { conversationId: string; role: string; content: string })
    .filter((turn) => turn.role === "user")
    .map((turn) => [turn.conversationId, turn.content]);
const drafts = (page: Page) => storeField(page, "drafts", "drafts") as Promise<Record<string, { text: string }>>;
const draftTexts = async (page: Page) => Object.fromEntries(Object.entries(await drafts(page)).map(([key, draft]) => [key, draft.text]));

// Every write is answered as stored; the tests read what was written from the calls.
const written = { db_append_turn: { value: storedTurn("conv_old", 0, "user", "stored") } };

async function session(table: Parameters<typeof answers>[1], body: (s: PageSession) => Promise<void>, opened?: PageSession) {
  const s = opened ?? (await openChat(browser, answers([old], { ...written, ...table })));
  try {
    await body(s);
    expect(await s.collectProblems()).toEqual([]);
  } finally {
    await s.close();
  }
}

describe("typed text belongs to the conversation it was typed in", () => {
  test("keys typed after +, before and after the store answers, and Enter before the new conversation is shown, make one whole question there", () =>
    session({ db_create_conversation: { pending: true } }, async (s) => {
      const { page } = s;
      await field(page).click();
      await field(page).type("left here");
      await s.setAnswer("db_get_turns", { pending: true });
      await page.click("button[title^='New conversation']");
      // The composer stands for the new conversation at once.
      await expect.poll(() => field(page).inputValue()).toBe("");
      await page.keyboard.type("what is ");
      await s.settle("db_create_conversation", { value: fresh });
      await expect.poll(() => storeField(page, "conversations", "activeId")).toBe("conv_new");
      await page.keyboard.type("consumer lag?");
      await page.keyboard.press("Enter");
      // The turns of the new conversation are still on their way: the send waits, text and all.
      expect(await field(page).inputValue()).toBe("what is consumer lag?");
      expect(await s.callsTo("ostrel_chat")).toEqual([]);
      await s.release("db_get_turns", { value: [] });
      await expect.poll(() => sentQuestions(s)).toEqual(["what is consumer lag?"]);
      expect(await storedUserTurns(s)).toEqual([["conv_new", "what is consumer lag?"]]);
      await expect.poll(() => field(page).inputValue()).toBe("");
      // The conversation left keeps its own draft, and nothing else was left behind.
      expect(await draftTexts(page)).toEqual({ conv_old: "left here" });
    }));

  test("a second + before the first is made: each conversation keeps what was typed for it", () =>
    session({ db_create_conversation: { pending: true } }, async (s) => {
      const { page } = s;
      await field(page).click();
      const plus = "button[title^='New conversation']";
      await page.click(plus);
      await page.keyboard.type("for the first");
      await page.click(plus);
      await page.keyboard.type("for the second");
      await s.settle("db_create_conversation", { value: conversation("conv_one") });
      await s.settle("db_create_conversation", { value: conversation("conv_two") });
      await expect.poll(() => storeField(page, "conversations", "activeId")).toBe("conv_two");
      await expect.poll(() => field(page).inputValue()).toBe("for the second");
      expect(await draftTexts(page)).toEqual({ conv_one: "for the first", conv_two: "for the second" });
    }));

  test("a new conversation that cannot be made: its text comes back to the composer, and a send pressed meanwhile says why and keeps it and its attachment", () =>
    session({ db_create_conversation: { pending: true } }, async (s) => {
      const { page } = s;
      await field(page).click();
      await page.click("button[title^='New conversation']");
      await page.evaluate(() => {
        const w = window as unknown as { __chat: Record<string, { getState(): Record<string, (...a: unknown[]) => void> }> };
        w.__chat.context.getState().add({ kind: "snippet", id: "snip_1", display: "web · example.org", content: "URL: https://example.org" });
      });
      await page.keyboard.type("kept question");
      await page.keyboard.press("Enter");
      await s.settle("db_create_conversation", { error: "db: disk I/O error" });
      await expect.poll(() => toasts(page)).toContain("error: Not sent: the new conversation could not be made");
      expect(await field(page).inputValue()).toBe("kept question");
      expect(await page.locator(".vantel-composer .vantel-chip").count()).toBe(1);
      expect(await s.callsTo("ostrel_chat")).toEqual([]);
      expect(await storeField(page, "conversations", "activeId")).toBe("conv_old");
    }));

  const starts: [string, Record<string, string>][] = [
    ["no conversation remembered", {}],
    ["a remembered conversation that is gone", { "vantel.conversations": JSON.stringify({ state: { activeId: "conv_gone" }, version: 0 }) }],
    ["the remembered conversation", { "vantel.conversations": JSON.stringify({ state: { activeId: "conv_old" }, version: 0 }) }],
  ];

  test.each(starts)("the first question after start, typed while the list loads (%s), is sent whole", async (_name, storage) => {
    const table = answers([old], { ...written, db_list_conversations: { pending: true }, db_get_turns: { pending: true } });
    const opened = await openPage(browser, { dist: CHAT_DIST, answers: table, storage, waitFor: ".vantel-composer-input" });
    await session({}, async (s) => {
      const { page } = s;
      await field(page).click();
      await page.keyboard.type("first ");
      await s.release("db_list_conversations", { value: [old] });
      await expect.poll(() => storeField(page, "conversations", "activeId")).toBe("conv_old");
      await page.keyboard.type("ques");
      await s.release("db_get_turns", { value: [] });
      await expect.poll(() => storeField(page, "run", "shownId")).toBe("conv_old");
      await page.keyboard.type("tion");
      await page.keyboard.press("Enter");
      await expect.poll(() => sentQuestions(s)).toEqual(["first question"]);
      expect(await storedUserTurns(s)).toEqual([["conv_old", "first question"]]);
      await expect.poll(() => field(page).inputValue()).toBe("");
      expect(await draftTexts(page)).toEqual({});
    }, opened);
  });

  test("a draft kept from the last run comes back with the caret after it: keys typed at start go on from there", async () => {
    const storage = {
      "vantel.conversations": JSON.stringify({ state: { activeId: "conv_old" }, version: 0 }),
      "vantel.drafts": JSON.stringify({ state: { drafts: { conv_old: { text: "kept from before,", attachments: [] } }, instruction: null }, version: 0 }),
    };
    const opened = await openPage(browser, { dist: CHAT_DIST, answers: answers([old], written), storage, waitFor: ".vantel-clist[data-ready='true']" });
    await session({}, async (s) => {
      const { page } = s;
      await expect.poll(() => field(page).inputValue()).toBe("kept from before,");
      await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains("vantel-composer-input"))).toBe(true);
      await page.keyboard.type(" and after");
      expect(await field(page).inputValue()).toBe("kept from before, and after");
    }, opened);
  });
});

describe("a send clears the composer only when it started", () => {
  test("a question sent when the run's session has ended and its stream's end is still coming waits for it, then goes", () =>
    session({}, async (s) => {
      const { page } = s;
      await field(page).fill("one");
      await field(page).press("Enter");
      await expect.poll(() => sentQuestions(s)).toEqual(["one"]);
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "first answer" }, { type: "session.end" }]);
      await expect.poll(() => field(page).isDisabled()).toBe(false);
      await field(page).type("two");
      await field(page).press("Enter");
      expect(await field(page).inputValue()).toBe("two");
      expect(await sentQuestions(s)).toEqual(["one"]);
      await s.emit("vrem://eof", null);
      await expect.poll(() => sentQuestions(s)).toEqual(["one", "two"]);
      await expect.poll(() => field(page).inputValue()).toBe("");
      expect(await storedUserTurns(s)).toEqual([["conv_old", "one"], ["conv_old", "two"]]);
      expect(await toasts(page)).toEqual([]);
    }));

  test("a question for a new conversation, sent as the run before ends its session, waits for that run's end and goes to the new one", () =>
    session({ db_create_conversation: { value: fresh } }, async (s) => {
      const { page } = s;
      await field(page).fill("one");
      await field(page).press("Enter");
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "first answer" }, { type: "session.end" }]);
      await expect.poll(() => field(page).isDisabled()).toBe(false);
      await page.click("button[title^='New conversation']");
      await page.keyboard.type("for the new one");
      await expect.poll(() => storeField(page, "run", "shownId")).toBe("conv_new");
      await page.keyboard.press("Enter");
      expect(await field(page).inputValue()).toBe("for the new one");
      await s.emit("vrem://eof", null);
      await expect.poll(() => sentQuestions(s)).toEqual(["one", "for the new one"]);
      expect(await storedUserTurns(s)).toEqual([["conv_old", "one"], ["conv_new", "for the new one"]]);
      await expect.poll(() => field(page).inputValue()).toBe("");
    }));

  test("keys typed after Enter while the send waits stay in the composer for the next question", () =>
    session({}, async (s) => {
      const { page } = s;
      await field(page).fill("one");
      await field(page).press("Enter");
      await emitAll(page, [{ type: "session.start" }, { type: "answer.delta", text_chunk: "a" }, { type: "session.end" }]);
      await expect.poll(() => field(page).isDisabled()).toBe(false);
      await field(page).type("two");
      await field(page).press("Enter");
      await field(page).type("three");
      await s.emit("vrem://eof", null);
      await expect.poll(() => sentQuestions(s)).toEqual(["one", "two"]);
      await expect.poll(() => field(page).inputValue()).toBe("three");
    }));
});
