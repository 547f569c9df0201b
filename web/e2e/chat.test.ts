// The chat road in the real program: the operator's message goes to a fake
// engine program through OSTREL_BIN, its reasoning, tool card and answer
// stream into the Conversation panel, and the answer is stored and shown again
// after a reload; a missing engine falls back to the dry-run sidecar; the stop
// button ends a run that is still going; a run's answer goes to the
// conversation it was sent from; closed answer segments are stored; Retry
// resends; a turn is deleted after the program's own confirmation dialog.
import { mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recorded, writeEngine, writeSidecar } from "./support/fakeEngine";
import { startProgram, type Program } from "./support/program";
import { okCall, windowShot } from "./support/window";
import { answerDialog, dialogWindows, screenShot, until as waitFor } from "./support/windows";

let program: Program;
let scratch: string;
let engine: string;

interface ShownTurn {
  id: string;
  role: string;
  text: string;
  reasoning: string | null;
  tools: { name: string; status: string }[];
}

interface Screen {
  turns: ShownTurn[];
  liveAnswer: string;
  liveReasoning: string;
  liveTools: { name: string; status: string }[];
  running: boolean;
  inputEnabled: boolean;
  pills: { code: string; message: string; retry: boolean }[];
  toasts: string[];
}

// Everything the tests read from the window, in one script.
const SCREEN = `
  const panel = document.querySelector('[data-panel-type="ai"]');
  const text = (el) => (el ? el.textContent : "");
  const cards = (root) => [...root.querySelectorAll("[data-tool-id]")].map((card) => ({
    name: text(card.querySelector(".vantel-tool-name")), status: card.getAttribute("data-status") }));
  if (!panel) return null;
  const live = panel.querySelector(".vantel-live");
  return {
    turns: [...panel.querySelectorAll("article[data-role]")].map((turn) => ({
      id: turn.getAttribute("data-turn-id"),
      role: turn.getAttribute("data-role"),
      text: text(turn.querySelector(":scope > .vantel-turn-text, :scope > .vantel-md")),
      reasoning: turn.querySelector(".vantel-reasoning") ? text(turn.querySelector(".vantel-reasoning")) : null,
      tools: cards(turn),
    })),
    liveAnswer: text(panel.querySelector(".vantel-live-answer")),
    liveReasoning: text(panel.querySelector(".vantel-reasoning-live")),
    liveTools: live ? cards(live) : [],
    running: !!panel.querySelector(".vantel-composer-stop"),
    inputEnabled: !!panel.querySelector(".vantel-composer-input:not([disabled])"),
    pills: [...document.querySelectorAll(".vantel-pill")].map((pill) => ({
      code: pill.getAttribute("data-code"),
      message: text(pill.querySelector(".vantel-pill-message")),
      retry: [...pill.querySelectorAll("button")].some((b) => b.textContent.includes("Retry")),
    })),
    toasts: [...document.querySelectorAll(".vantel-toast")].map((t) => t.textContent),
  };`;

const screen = async () => (await program.driver.executeScript(SCREEN)) as Screen;

/** Waits until the screen satisfies the test, and answers that screen. */
async function until(test: (s: Screen) => boolean, what: string, timeout = 20_000): Promise<Screen> {
  let last: Screen | null = null;
  try {
    await program.driver.wait(async () => {
      last = await screen();
      return !!last && test(last);
    }, timeout);
  } catch {
    throw new Error(`timed out waiting for ${what}; the screen showed ${JSON.stringify(last)}`);
  }
  return last!;
}

async function waitForList() {
  await program.driver.wait(
    async () => program.driver.executeScript(`return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`),
    30_000,
  );
}

async function send(text: string) {
  const input = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
  await input.sendKeys(text, Key.ENTER);
}

const ok = <T,>(name: string, args: unknown = {}) => okCall<T>(program, name, args);

const activeId = async () =>
  (await program.driver.executeScript(`return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null`)) as
    | string
    | null;

interface StoredTurn {
  id: string;
  role: string;
  content: string;
  reasoning: string | null;
}

const shot = (name: string) => windowShot(program, name);


const exists = (file: string) => stat(file).then(() => true, () => false);

beforeAll(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), "vantel-engine-"));
  engine = path.join(scratch, "bin", "ostrel");
  program = await startProgram({ env: { OSTREL_BIN: engine } });
  await waitForList();
});

afterAll(async () => {
  await program?.stop();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("chat in the real window", () => {
  const question = "How many lines are in notes.txt? Count every one of them carefully, please.";

  it("streams reasoning, a tool card and the answer, and stores the answer and reasoning", async () => {
    const gate = path.join(scratch, "gate-1");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "reasoning", delta: "Looking at " },
      { type: "reasoning", delta: "the file." },
      { type: "tool", name: "read_file", args: { path: "notes.txt" }, result: "one\ntwo\nthree", duration_ms: 12 },
      { type: "token", delta: "The file " },
      { waitFor: gate },
      { type: "token", delta: "has three lines." },
      { type: "done", tokens: 9, elapsed_ms: 300, ttft_ms: 40 },
    ]);
    const conversation = await activeId();
    expect(conversation).toMatch(/^conv_[0-9a-f]{32}$/);

    await send(question);
    // Mid-run: the engine holds back the rest of its answer until the gate opens.
    const live = await until(
      (s) => s.running && s.liveAnswer.includes("The file") && s.liveTools.length === 1,
      "the live answer and tool card",
    );
    expect(live.liveReasoning).toContain("Looking at the file.");
    expect(live.liveTools).toEqual([{ name: "read_file", status: "complete" }]);
    expect(live.inputEnabled).toBe(false);
    expect(live.turns.map((t) => [t.role, t.text])).toEqual([["user", question]]);

    await writeFile(gate, "");
    const done = await until(
      (s) => !s.running && s.turns.length === 2 && s.turns.every((t) => t.id.startsWith("turn_")),
      "the finished answer with stored ids",
    );
    const [user, answer] = done.turns;
    expect(user).toMatchObject({ role: "user", text: question });
    expect(answer.role).toBe("assistant");
    expect(answer.text).toContain("The file has three lines.");
    expect(answer.reasoning).toContain("Looking at the file.");
    expect(answer.tools).toEqual([{ name: "read_file", status: "complete" }]);
    expect(done.inputEnabled).toBe(true);
    await shot("chat-answer");

    const [run] = await recorded(engine);
    expect(run.argv).toEqual(["headless"]);
    expect(run.request).toEqual({ messages: [{ role: "user", content: question }], model: "auto", session: "vantel" });

    const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
    expect(stored.map((t) => ({ id: t.id, role: t.role, content: t.content, reasoning: t.reasoning }))).toEqual([
      { id: user.id, role: "user", content: question, reasoning: null },
      { id: answer.id, role: "assistant", content: "The file has three lines.", reasoning: "Looking at the file." },
    ]);
    const list = await ok<{ id: string; title: string }[]>("db_list_conversations", { includeArchived: false });
    expect(list.find((c) => c.id === conversation)?.title).toBe(question.slice(0, 46));
  });

  it("shows the stored answer and reasoning again after a reload, without tool cards", async () => {
    const conversation = await activeId();
    await program.driver.navigate().refresh();
    await waitForList();
    const shown = await until((s) => s.turns.length === 2, "the reloaded conversation");
    expect(await activeId()).toBe(conversation);
    expect(shown.turns.map((t) => [t.role, t.text.trim()])).toEqual([
      ["user", question],
      ["assistant", "The file has three lines."],
    ]);
    expect(shown.turns[1].reasoning).toContain("Looking at the file.");
    expect(shown.turns.flatMap((t) => t.tools)).toEqual([]);
    const title = await program.driver.executeScript(
      `return document.querySelector(".vantel-crow-active")?.textContent ?? ""`,
    );
    expect(title).toContain(question.slice(0, 46));
  });

  it("falls back to the dry run when the engine program is missing, and keeps the notice", async () => {
    await rm(engine, { force: true });
    const sidecar = await writeSidecar(program.home, [
      { type: "session.start", seq: 1, session_id: "dry", variant: "mock" },
      { type: "answer.delta", seq: 2, text_chunk: "Dry run " },
      { type: "answer.delta", seq: 3, text_chunk: "answer." },
      { type: "session.end", seq: 4, session_id: "dry" },
    ]);
    const conversation = await activeId();

    await send("Try the dry run");
    const shown = await until(
      (s) => !s.running && s.turns.some((t) => t.role === "assistant" && t.text.includes("Dry run answer.")),
      "the dry run's answer",
    );
    expect(shown.pills).toEqual([
      {
        code: "OSTREL_UNAVAILABLE",
        message: `ostrel unavailable: ostrel not found at ${engine} — falling back to mock`,
        retry: true,
      },
    ]);
    await shot("chat-dry-run");
    const [dry] = await recorded(sidecar);
    expect(dry.argv).toEqual(["-m", "draxelm", "dry-run", "--vrem", "--pace", "60", "--prompt", "Try the dry run"]);

    await program.driver.wait(async () => {
      const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
      return stored.at(-1)?.content === "Dry run answer.";
    }, 10_000);
    await program.driver.findElement({ css: '.vantel-pill button[title="Dismiss"]' }).click();
    await until((s) => s.pills.length === 0, "the dismissed pill");
  });

  it("stops a run that is still going", async () => {
    const never = path.join(scratch, "never");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Partial answer" },
      { waitFor: never },
    ]);
    const conversation = await activeId();

    await send("Write a very long essay");
    await until((s) => s.running && s.liveAnswer.includes("Partial answer"), "the run under way");
    await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-stop' }).click();

    const stopped = await until(
      (s) => !s.running && s.pills.some((p) => p.code === "cancelled"),
      "the stopped run",
    );
    expect(await exists(`${engine}.log.term`)).toBe(true);
    expect(stopped.inputEnabled).toBe(true);
    expect(stopped.pills).toContainEqual({ code: "cancelled", message: "Cancelled by operator", retry: true });
    expect(stopped.turns.at(-1)).toMatchObject({ role: "assistant" });
    expect(stopped.turns.at(-1)?.text).toContain("Partial answer");

    // What the operator saw of the stopped run is stored.
    await program.driver.wait(async () => {
      const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
      return stored.at(-1)?.content === "Partial answer";
    }, 10_000);
    // The earlier exchange and the dry run's answer went to the engine with the new message.
    const runs = await recorded(engine);
    expect(runs.at(-1)?.request?.messages.map((m) => m.content)).toEqual([
      question,
      "The file has three lines.",
      "Try the dry run",
      "Dry run answer.",
      "Write a very long essay",
    ]);
  });
  it("stores and titles an answer in the conversation it was sent from when the operator switches away mid-run", async () => {
    const gate = path.join(scratch, "gate-2");
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Monday: plan. " },
      { waitFor: gate },
      { type: "token", delta: "Tuesday: build." },
      { type: "done", tokens: 6, elapsed_ms: 200, ttft_ms: 20 },
    ]);
    const newConversation = async () => {
      const before = await activeId();
      await program.driver.findElement({ css: 'button[title="New conversation (Ctrl+N; Ctrl+Shift+N in the terminal)"]' }).click();
      await program.driver.wait(async () => {
        const now = await activeId();
        return now !== null && now !== before;
      }, 10_000);
      return (await activeId())!;
    };
    // The stopped run's pill stands over the top of the list column.
    for (const dismiss of await program.driver.findElements({ css: '.vantel-pill button[title="Dismiss"]' })) await dismiss.click();
    await until((s) => s.pills.length === 0, "no pills");
    const sentFrom = await newConversation();
    const message = "Lay out the plan for the week ahead, one day per line, in order";
    await send(message);
    await until((s) => s.running && s.liveAnswer.includes("Monday"), "the run under way");

    const elsewhere = await newConversation();
    await until((s) => s.turns.length === 0 && s.liveAnswer === "", "the other conversation, empty");
    await writeFile(gate, "");

    await program.driver.wait(async () => {
      const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: sentFrom });
      return stored.at(-1)?.content === "Monday: plan. Tuesday: build.";
    }, 15_000);
    expect(await ok<StoredTurn[]>("db_get_turns", { conversationId: elsewhere })).toEqual([]);
    const list = await ok<{ id: string; title: string }[]>("db_list_conversations", { includeArchived: false });
    expect(list.find((c) => c.id === sentFrom)?.title).toBe(message.slice(0, 46));
    expect(list.find((c) => c.id === elsewhere)?.title).toBe("New conversation");
    expect((await screen()).turns).toEqual([]);

    await program.driver.findElement({ css: `.vantel-crow[data-id="${sentFrom}"]` }).click();
    const back = await until((s) => s.turns.length === 2, "the conversation the run was sent from");
    expect(back.turns.map((t) => [t.role, t.text.trim()])).toEqual([
      ["user", message],
      ["assistant", "Monday: plan. Tuesday: build."],
    ]);
  });
  it("stores each answer segment the engine closes as its own turn, shown again after a reload", async () => {
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "First, the outline." },
      { type: "segment_end" },
      { type: "token", delta: "Then, the details." },
      { type: "done", tokens: 8, elapsed_ms: 100, ttft_ms: 10 },
    ]);
    const conversation = await activeId();
    await send("Outline it, then detail it");
    const done = await until(
      (s) => !s.running && s.turns.length === 5 && s.turns.every((t) => t.id.startsWith("turn_")),
      "both segments stored",
    );
    expect(done.turns.slice(2).map((t) => [t.role, t.text.trim()])).toEqual([
      ["user", "Outline it, then detail it"],
      ["assistant", "First, the outline."],
      ["assistant", "Then, the details."],
    ]);
    const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
    expect(stored.slice(2).map((t) => [t.id, t.content])).toEqual(done.turns.slice(2).map((t) => [t.id, t.text.trim()]));

    await program.driver.navigate().refresh();
    await waitForList();
    const again = await until((s) => s.turns.length === 5, "the reloaded conversation");
    expect(again.turns.map((t) => t.id)).toEqual(done.turns.map((t) => t.id));
  });
  it("retries the last message from the fallback's pill once the engine is back", async () => {
    await rm(engine, { force: true });
    await writeSidecar(program.home, [
      { type: "session.start", seq: 1, session_id: "dry" },
      { type: "answer.delta", seq: 2, text_chunk: "Mock." },
      { type: "session.end", seq: 3, session_id: "dry" },
    ]);
    const conversation = await activeId();
    await send("Retry me");
    const fallen = await until(
      (s) => !s.running && s.turns.at(-1)?.text.trim() === "Mock." && s.pills.length === 1,
      "the dry run's answer and its pill",
    );
    const before = fallen.turns.length;

    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Real answer." },
      { type: "done", tokens: 2, elapsed_ms: 50, ttft_ms: 5 },
    ]);
    await program.driver.findElement({ css: '.vantel-pill[data-code="OSTREL_UNAVAILABLE"] button[title="Resend the last user message"]' }).click();
    const retried = await until(
      (s) => !s.running && s.turns.at(-1)?.text.trim() === "Real answer.",
      "the retried answer",
    );
    // Retry dismissed the pill; it may still be leaving the screen.
    await until((s) => s.pills.length === 0, "the retried pill gone", 5_000);
    expect(retried.turns).toHaveLength(before);
    expect(retried.turns.slice(-2).map((t) => [t.role, t.text.trim()])).toEqual([
      ["user", "Retry me"],
      ["assistant", "Real answer."],
    ]);
    const sent = (await recorded(engine)).at(-1)?.request?.messages.map((m) => m.content) ?? [];
    expect(sent.at(-1)).toBe("Retry me");
    expect(sent).not.toContain("Mock.");
    await program.driver.wait(async () => {
      const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
      return stored.slice(-4).map((t) => t.content).join("|") === "Retry me|Mock.|Retry me|Real answer.";
    }, 10_000);
  });
  it("deletes a turn after the operator confirms it in the program's own dialog, and keeps it when cancelled", async () => {
    const conversation = await activeId();
    const before = await screen();
    const last = before.turns.at(-1)!;
    const storedBefore = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
    const remove = `article[data-turn-id="${last.id}"] button[title="Delete this turn (cannot be undone)"]`;
    // The page waits in its confirm() until the dialog is answered, so the
    // click is answered only then.
    const ask = async (key: "Return" | "Escape") => {
      const click = program.driver.findElement({ css: remove }).click();
      const dialog = await waitFor(() => dialogWindows()[0], "the confirmation dialog");
      expect(dialog.title).toBe("Draxe Vantel");
      expect(dialog.transientFor).not.toBeNull();
      // The dialog is the program's own window, outside the web view's screenshots.
      await screenShot(`e2e-delete-dialog-${key}`);
      answerDialog(dialog.id, key);
      await click;
      await waitFor(() => (dialogWindows().length === 0 ? true : undefined), "the dialog gone");
    };
    await ask("Escape");
    expect((await screen()).turns.map((t) => t.id)).toContain(last.id);
    await ask("Return");
    const after = await until((s) => s.turns.length === before.turns.length - 1, "the turn gone");
    expect(after.turns.map((t) => t.id)).not.toContain(last.id);
    expect(after.toasts.some((t) => t.includes("Turn deleted"))).toBe(true);
    const stored = await ok<StoredTurn[]>("db_get_turns", { conversationId: conversation });
    // The retried attempt stays in the store though it left the screen; only the deleted turn goes.
    expect(stored.map((t) => t.id)).toEqual(storedBefore.map((t) => t.id).filter((id) => id !== last.id));
    expect(storedBefore.map((t) => t.id)).toContain(last.id);
  });
  it("stops a run whose engine ignores the stop signal, once its grace period is over", async () => {
    const never = path.join(scratch, "never-ending");
    await rm(`${engine}.log.term`, { force: true });
    await writeEngine(engine, [{ type: "ready", model: "fake-7b" }, { type: "token", delta: "Stubborn answer" }, { waitFor: never }], true);
    await send("Do not stop");
    await until((s) => s.running && s.liveAnswer.includes("Stubborn answer"), "the run under way");
    await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-stop' }).click();
    const stopped = await until((s) => !s.running && s.pills.some((p) => p.code === "cancelled"), "the killed run", 20_000);
    // The engine saw the signal and went on; the kill after the grace ended it.
    expect(await exists(`${engine}.log.term`)).toBe(true);
    expect(stopped.inputEnabled).toBe(true);
    expect(stopped.pills).toContainEqual({ code: "cancelled", message: "Cancelled by operator", retry: true });
    expect(stopped.turns.at(-1)?.text).toContain("Stubborn answer");
  });
});
