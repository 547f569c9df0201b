// Two conversations and one engine in the real program: while a run streams
// in one conversation, a send in the other waits with the operator's text
// kept and says where the run is; each answer is stored in the conversation
// it was asked in; a stopped or failed answer says so, also after a reload;
// the composer's draft comes back after a reload; deleting the conversation
// of a streaming run stops its engine and stores nothing of it.
import { rm, stat, writeFile } from "node:fs/promises";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recorded, writeEngine } from "./support/fakeEngine";
import { startWithEngine, stopWithEngine, waitForConversationList, type EngineProgram } from "./support/engineProgram";
import type { Program } from "./support/program";
import { okCall, waitFor, windowShot } from "./support/window";
import { answerDialog, dialogWindows, until as untilProbe } from "./support/windows";

let started: EngineProgram | undefined;
let program: Program;
let scratch: string;
let engine: string;

interface Shown {
  turns: { role: string; text: string; mark: string | null }[];
  running: boolean;
  busy: string | null;
  input: string;
  sendEnabled: boolean;
}

const SHOWN = `
  const panel = document.querySelector('[data-panel-type="ai"]');
  if (!panel) return null;
  const text = (el) => (el ? el.textContent : "");
  const send = panel.querySelector(".vantel-composer-send");
  return {
    turns: [...panel.querySelectorAll("article[data-role]")].map((turn) => ({
      role: turn.getAttribute("data-role"),
      text: text(turn.querySelector(":scope > .vantel-turn-text, :scope > .vantel-md")).trim(),
      mark: turn.querySelector(".vantel-turn-unfinished") ? text(turn.querySelector(".vantel-turn-unfinished")) : null,
    })),
    running: !!panel.querySelector(".vantel-composer-stop"),
    busy: panel.querySelector(".vantel-composer-busy") ? text(panel.querySelector(".vantel-composer-busy > span")) : null,
    input: panel.querySelector(".vantel-composer-input")?.value ?? "",
    sendEnabled: !!send && !send.disabled,
  };`;

const shown = async () => (await program.driver.executeScript(SHOWN)) as Shown;
const until = (test: (s: Shown) => boolean, what: string, timeout = 20_000) => waitFor(shown, (s) => !!s && test(s), what, timeout);
const ok = <T,>(name: string, args: unknown = {}) => okCall<T>(program, name, args);
const storedIn = async (id: string) =>
  (await ok<{ role: string; content: string; meta_json: string | null }[]>("db_get_turns", { conversationId: id })).map((t) => [
    t.role,
    t.content,
    t.meta_json,
  ]);

const activeId = async () =>
  (await program.driver.executeScript(`return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null`)) as string | null;

const waitForList = () => waitForConversationList(program);

async function newConversation(): Promise<string> {
  const before = await activeId();
  await program.driver.findElement({ css: 'button[title="New conversation (Ctrl+N; Ctrl+Shift+N in the terminal)"]' }).click();
  return waitFor(activeId, (id) => id !== null && id !== before, "the new conversation") as Promise<string>;
}

async function open(id: string): Promise<void> {
  await program.driver.findElement({ css: `.vantel-crow[data-id="${id}"]` }).click();
  await waitFor(activeId, (active) => active === id, "the conversation opened");
}

async function type(text: string, enter = true) {
  const input = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
  if (enter) await input.sendKeys(text, Key.ENTER);
  else await input.sendKeys(text);
}

/** The new conversation's toasts stand over the composer's corner until they go. */
const toastsGone = () =>
  waitFor(
    () => program.driver.executeScript(`return document.querySelectorAll(".vantel-toast").length`) as Promise<number>,
    (count) => count === 0,
    "the toasts gone",
  );

beforeAll(async () => {
  started = await startWithEngine("vantel-runs-");
  ({ program, scratch, engine } = started);
});

afterAll(() => stopWithEngine(started));

describe("two conversations, one engine", () => {
  it("keeps a send in the other conversation waiting, with its text, and stores each answer where it was asked", async () => {
    const gate = path.join(scratch, "gate-a");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Alpha begins, " },
      { waitFor: gate },
      { type: "token", delta: "alpha ends." },
      { type: "done", tokens: 4, elapsed_ms: 100, ttft_ms: 10 },
    ]);
    const first = await newConversation();
    await type("Question for the first conversation");
    await until((s) => s.running && s.turns.length === 1, "the first run under way");

    const second = await newConversation();
    await until((s) => s.turns.length === 0 && s.busy !== null, "the other conversation, told where the run is");
    await type("Question for the second conversation");
    const waiting = await until((s) => s.input === "Question for the second conversation", "the typed text kept");
    expect(waiting.busy).toBe('A run is in progress in "New conversation"');
    expect(waiting.sendEnabled).toBe(false);
    expect(waiting.turns).toEqual([]);
    await windowShot(program, "runs-busy-elsewhere");
    expect(await recorded(engine)).toHaveLength(1);

    // "Go there" shows the run going on; back here, the typed text waits.
    await toastsGone();
    await program.driver.findElement({ css: ".vantel-composer-busy-action" }).click();
    await waitFor(activeId, (id) => id === first, "the run's conversation shown");
    const there = await until((s) => s.running && s.turns.length === 1, "the run going on there");
    expect(there.input).toBe("");
    await open(second);
    await until((s) => s.input === "Question for the second conversation" && s.busy !== null, "the draft back");

    // The first run ends off screen; its answer goes to its own conversation.
    await writeFile(gate, "");
    // The answer is stored from its start, marked as in progress, and whole at its end.
    await waitFor(() => storedIn(first), (turns) => turns.length === 2 && turns[1][2] === null, "the first answer stored");
    expect(await storedIn(first)).toEqual([
      ["user", "Question for the first conversation", null],
      ["assistant", "Alpha begins, alpha ends.", null],
    ]);
    expect(await storedIn(second)).toEqual([]);
    const free = await until((s) => s.busy === null && s.sendEnabled, "the composer free again");
    expect(free.input).toBe("Question for the second conversation");

    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Beta answer." },
      { type: "done", tokens: 2, elapsed_ms: 50, ttft_ms: 5 },
    ]);
    await type("", true);
    await until((s) => s.turns.length === 2 && !s.running, "the second answer");
    expect(await storedIn(second)).toEqual([
      ["user", "Question for the second conversation", null],
      ["assistant", "Beta answer.", null],
    ]);
    expect((await storedIn(first)).length).toBe(2);
    const runs = await recorded(engine);
    expect(runs.map((run) => run.request?.messages.at(-1)?.content)).toEqual([
      "Question for the first conversation",
      "Question for the second conversation",
    ]);
    // The second run was asked with its own conversation only.
    expect(runs[1].request?.messages).toEqual([{ role: "user", content: "Question for the second conversation" }]);

    await open(first);
    const back = await until((s) => s.turns.length === 2, "the first conversation");
    expect(back.turns.map((t) => [t.role, t.text])).toEqual([
      ["user", "Question for the first conversation"],
      ["assistant", "Alpha begins, alpha ends."],
    ]);
  });

  it("marks a stopped answer, also after a reload, and brings a draft back", async () => {
    const never = path.join(scratch, "never");
    await writeEngine(engine, [{ type: "ready", model: "fake-7b" }, { type: "token", delta: "Half of it" }, { waitFor: never }]);
    const conversation = await newConversation();
    await type("Tell me everything");
    await until((s) => s.running && s.turns.length === 1, "the run under way");
    await toastsGone();
    await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-stop' }).click();
    const stopped = await until((s) => !s.running && s.turns.length === 2, "the stopped answer");
    expect(stopped.turns[1]).toEqual({ role: "assistant", text: "Half of it", mark: "Stopped" });
    await waitFor(
      () => storedIn(conversation),
      (turns) => turns.length === 2 && turns[1][2] !== JSON.stringify({ inProgress: true }),
      "the stopped answer stored",
    );
    expect((await storedIn(conversation))[1]).toEqual(["assistant", "Half of it", JSON.stringify({ unfinished: { reason: "stopped" } })]);

    await type("A thought for later", false);
    await until((s) => s.input === "A thought for later", "the draft typed");
    await program.driver.navigate().refresh();
    await waitForList();
    const reloaded = await until((s) => s.turns.length === 2, "the reloaded conversation");
    expect(await activeId()).toBe(conversation);
    expect(reloaded.turns[1].mark).toBe("Stopped");
    expect(reloaded.input).toBe("A thought for later");
    await windowShot(program, "runs-stopped-after-reload");
  });

  it("marks an answer whose engine failed after part of it with the engine's error line, also after a reload", async () => {
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "The first half" },
      { stderr: "provider quota exceeded" },
      { exit: 1 },
    ]);
    const conversation = await newConversation();
    await type("Answer at length");
    const failed = await until((s) => !s.running && s.turns.at(-1)?.mark?.startsWith("Engine failed") === true, "the failed answer");
    expect(failed.turns.at(-1)).toEqual({ role: "assistant", text: "The first half", mark: "Engine failed: provider quota exceeded" });
    const mark = JSON.stringify({ unfinished: { reason: "failed", error: "provider quota exceeded" } });
    await waitFor(() => storedIn(conversation), (turns) => turns.at(-1)?.[2] === mark, "the failure stored with the answer");
    await program.driver.navigate().refresh();
    await waitForList();
    const reloaded = await until((s) => s.turns.length === 2, "the reloaded conversation");
    expect(reloaded.turns[1].mark).toBe("Engine failed: provider quota exceeded");
    await windowShot(program, "runs-failed-after-reload");
  });

  it("a failed run's Retry keeps the row's and the status bar's turn counts on what is stored, also after a reload", async () => {
    const counts = async () =>
      (await program.driver.executeScript(`
        const row = document.querySelector(".vantel-crow-active .vantel-crow-count");
        const bar = [...document.querySelectorAll(".vantel-statusbar span[title]")].find((el) => /turns?$/.test(el.textContent));
        return { row: row ? Number(row.textContent) : null, bar: bar ? parseInt(bar.textContent, 10) : null };`)) as {
        row: number | null;
        bar: number | null;
      };
    await writeEngine(engine, [{ type: "ready", model: "fake-7b" }, { type: "token", delta: "Cut short" }, { stderr: "engine crashed" }, { exit: 1 }]);
    const conversation = await newConversation();
    await type("Count my turns");
    await until((s) => !s.running && s.turns.at(-1)?.mark?.startsWith("Engine failed") === true, "the failed answer");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Whole answer." },
      { type: "done", tokens: 2, elapsed_ms: 50, ttft_ms: 5 },
    ]);
    await toastsGone();
    await program.driver.findElement({ css: "button[title='Resend the last user message']" }).click();
    // Retry takes the failed exchange off the screen; the store keeps it.
    await until((s) => !s.running && s.turns.at(-1)?.text === "Whole answer.", "the retried answer");
    await waitFor(() => storedIn(conversation), (turns) => turns.length === 4, "the retried exchange stored");
    const agreed = await waitFor(counts, (c) => c.row === 4 && c.bar === 4, "the counts on what is stored");
    expect(agreed).toEqual({ row: 4, bar: 4 });
    await windowShot(program, "runs-counts-after-retry");

    await program.driver.navigate().refresh();
    await waitForList();
    // The failed attempt stays stored and counted, and out of sight, as before the reload.
    const reloaded = await until((s) => s.turns.length === 2 && s.turns.at(-1)?.text === "Whole answer.", "the reloaded conversation");
    expect(reloaded.turns.map((turn) => [turn.role, turn.text, turn.mark])).toEqual([
      ["user", "Count my turns", null],
      ["assistant", "Whole answer.", null],
    ]);
    expect(await waitFor(counts, (c) => c.row === 4 && c.bar === 4, "the counts after the reload")).toEqual({ row: 4, bar: 4 });
  });

  it("deleting the conversation of a streaming run stops its engine and stores nothing more of it", async () => {
    const never = path.join(scratch, "never-2");
    await rm(`${engine}.log.term`, { force: true });
    await writeEngine(engine, [{ type: "ready", model: "fake-7b" }, { type: "token", delta: "Doomed answer" }, { waitFor: never }]);
    const doomed = await newConversation();
    await type("A question about to be deleted");
    await until((s) => s.running && s.turns.length === 1, "the run under way");

    // The page waits in its confirm() until the dialog is answered.
    const click = program.driver.executeScript(
      `document.querySelector('.vantel-crow[data-id="${doomed}"] .vantel-crow-delete').click()`,
    );
    const dialog = await untilProbe(() => dialogWindows()[0], "the confirmation dialog");
    answerDialog(dialog.id, "Return");
    await click;
    // The engine stand-in noted the stop; the run ended and nothing was stored.
    await waitFor(() => stat(`${engine}.log.term`).then(() => true, () => false), (seen) => seen, "the engine stopped");
    await waitFor(activeId, (id) => id !== doomed, "another conversation shown");
    const after = await until((s) => !s.running && s.busy === null, "the run over");
    expect(after.turns.some((turn) => turn.text.includes("Doomed"))).toBe(false);
    const list = await ok<{ id: string }[]>("db_list_conversations", { includeArchived: false });
    expect(list.map((c) => c.id)).not.toContain(doomed);
    expect(await storedIn(doomed)).toEqual([]);
    const pills = (await program.driver.executeScript(
      `return [...document.querySelectorAll(".vantel-pill")].map((pill) => pill.textContent)`,
    )) as string[];
    expect(pills.filter((text) => text.includes("Not saved"))).toEqual([]);
    // The delete's own stop says nothing beside the delete's notice.
    const toasts = (await program.driver.executeScript(
      `return [...document.querySelectorAll(".vantel-toast")].map((toast) => toast.textContent)`,
    )) as string[];
    expect(toasts.filter((text) => /stop/i.test(text))).toEqual([]);
    expect(toasts.some((text) => text.includes("Conversation deleted"))).toBe(true);
  });
});
