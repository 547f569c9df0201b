// What the operator types through the keyboard lands where it was typed, in
// the real window with keys sent through X at 20 ms a key: a question typed at
// once after + or Ctrl+N is the new conversation's, whole, and is answered
// there; a question sent the moment a run's session has ended, while its
// stream's end is still coming, waits for it and goes.
import { execFileSync } from "node:child_process";
import { rm, writeFile } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { recorded, writeEngine, writeSidecar } from "./support/fakeEngine";
import { startWithEngine, stopWithEngine, type EngineProgram } from "./support/engineProgram";
import type { Program } from "./support/program";
import { okCall, waitFor, windowShot } from "./support/window";

let started: EngineProgram | undefined;
let program: Program;
let scratch: string;
let engine: string;

interface Shown {
  activeId: string | null;
  turns: { role: string; text: string }[];
  running: boolean;
  live: string;
  input: string;
  inputEnabled: boolean;
}

const SHOWN = `
  const panel = document.querySelector('[data-panel-type="ai"]');
  if (!panel) return null;
  const input = panel.querySelector(".vantel-composer-input");
  return {
    activeId: document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null,
    turns: [...panel.querySelectorAll("article[data-role]")].map((turn) => ({
      role: turn.getAttribute("data-role"),
      text: (turn.querySelector(":scope > .vantel-turn-text, :scope > .vantel-md")?.textContent ?? "").trim(),
    })),
    running: !!panel.querySelector(".vantel-composer-stop"),
    live: (panel.querySelector(".vantel-live-answer")?.textContent ?? "").trim(),
    input: input ? input.value : "",
    inputEnabled: !!input && !input.disabled,
  };`;

const shown = async () => (await program.driver.executeScript(SHOWN)) as Shown;
const until = (test: (s: Shown) => boolean, what: string, timeout = 30_000) => waitFor(shown, (s) => !!s && test(s), what, timeout);

const mainWindow = () => execFileSync("xdotool", ["search", "--name", "^Draxe Vantel$"], { encoding: "utf8" }).split("\n").filter(Boolean)[0];

/** Keys through X into the focused window, 20 ms apart, as a quick typist's. */
const typeKeys = (text: string) => execFileSync("xdotool", ["type", "--delay", "20", text]);
const pressKey = (key: string) => execFileSync("xdotool", ["key", "--delay", "20", key]);

/** The xdotool steps of a click at the middle of the element the selector names. */
async function clickSteps(selector: string): Promise<string[]> {
  const rect = (await program.driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    selector,
  )) as { x: number; y: number };
  return ["mousemove", "--window", mainWindow(), String(Math.round(rect.x)), String(Math.round(rect.y)), "click", "1"];
}

/** A click through X at the middle of the element the selector names. */
const clickAt = async (selector: string) => execFileSync("xdotool", await clickSteps(selector));

/**
 * Asks for a new conversation and types the question after it in one run of
 * X input, the first key 20 ms after the ask, with no pause between.
 */
async function askAndType(how: "plus" | "ctrl+n", question: string) {
  const ask = how === "plus" ? await clickSteps("button[title^='New conversation']") : ["key", "ctrl+n"];
  // "type" takes every word after it as text: Return is a run of its own.
  execFileSync("xdotool", [...ask, "sleep", "0.02", "type", "--delay", "20", question]);
  pressKey("Return");
}

type Conversation = { id: string; title: string; turn_count: number };
const conversations = () => okCall<Conversation[]>(program, "db_list_conversations", { includeArchived: false });
const storedIn = async (id: string) =>
  (await okCall<{ role: string; content: string }[]>(program, "db_get_turns", { conversationId: id })).map((t) => [t.role, t.content]);
const drafts = async () =>
  JSON.parse(((await program.driver.executeScript("return localStorage.getItem('vantel.drafts')")) as string | null) ?? '{"state":{"drafts":{}}}')
    .state.drafts as Record<string, { text: string }>;

beforeAll(async () => {
  started = await startWithEngine("vantel-typing-");
  ({ program, scratch, engine } = started);
  execFileSync("xdotool", ["windowactivate", "--sync", mainWindow()]);
});

afterAll(() => stopWithEngine(started));

const QUESTIONS = [
  "what is consumer lag?",
  "list the brokers please",
  "show partition skew",
  "why did the rebalance stall?",
  "summarise consumer lag alarms please",
  "which topics are hottest?",
  "how full are the disks?",
  "is replication healthy?",
];

describe("typed text lands where it was typed", () => {
  it("+ and Ctrl+N followed at once by a question, eight times: every question stored whole in its own conversation and answered", async () => {
    await writeEngine(engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Answered." },
      { type: "done", tokens: 2, elapsed_ms: 10, ttft_ms: 1 },
    ]);
    const before = new Set((await conversations()).map((c) => c.id));
    await clickAt(".vantel-composer-input");
    const made: string[] = [];
    for (const [round, question] of QUESTIONS.entries()) {
      const left = (await shown()).activeId;
      await askAndType(round % 2 === 0 ? "plus" : "ctrl+n", question);
      const done = await until(
        (s) => s.activeId !== left && !s.running && s.turns.length === 2 && s.inputEnabled,
        `the answer to question ${round + 1}`,
      );
      expect(done.turns).toEqual([
        { role: "user", text: question },
        { role: "assistant", text: "Answered." },
      ]);
      expect(done.input).toBe("");
      made.push(done.activeId!);
    }
    await windowShot(program, "typing-eight-questions");

    const requests = await recorded(engine);
    expect(requests.map((r) => r.request!.messages.map((m) => m.content))).toEqual(QUESTIONS.map((q) => [q]));
    await waitFor(
      async () => Promise.all(made.map(storedIn)),
      (all) => all.every((turns) => turns.length === 2),
      "every answer stored",
    );
    expect(await Promise.all(made.map(storedIn))).toEqual(QUESTIONS.map((q) => [["user", q], ["assistant", "Answered."]]));
    // One new conversation per question and no other; nothing typed was left behind as a draft.
    const after = (await conversations()).filter((c) => !before.has(c.id));
    expect(after.map((c) => c.id).sort()).toEqual([...made].sort());
    expect(Object.values(await drafts()).map((d) => d.text)).toEqual([]);
  });

  it("a question sent the moment a run's session ends waits for its stream's end, then is sent, stored and answered", async () => {
    // The dry run's own events: its session ends, and its stream ends only
    // when the gate opens, as a slow stream's last delivery would.
    const gate = path.join(scratch, "gate-end");
    await rm(engine, { force: true });
    const sidecar = await writeSidecar(program.home, [
      { type: "session.start", seq: 1, session_id: "dry" },
      { type: "answer.delta", seq: 2, text_chunk: "Answered." },
      { type: "session.end", seq: 3, session_id: "dry" },
      { waitFor: gate },
    ]);
    const left = (await shown()).activeId;
    await clickAt("button[title^='New conversation']");
    await until((s) => s.activeId !== left && s.turns.length === 0, "a new conversation");
    await clickAt(".vantel-composer-input");
    typeKeys("first of two");
    pressKey("Return");
    const ended = await until((s) => s.live === "Answered." && s.inputEnabled && !s.running, "the first session's end");
    const id = ended.activeId!;
    typeKeys("second of two");
    pressKey("Return");
    // The send waits for the stream's end with its text in the composer.
    const waiting = await until((s) => s.input === "second of two", "the second question waiting");
    expect(waiting.turns.filter((t) => t.role === "user").map((t) => t.text)).toEqual(["first of two"]);
    await windowShot(program, "typing-send-at-run-end");
    expect(await recorded(sidecar)).toHaveLength(1);
    await writeFile(gate, "");
    const done = await until((s) => s.turns.length === 4 && s.live === "" && s.inputEnabled, "the second answer");
    expect(done.input).toBe("");
    expect(done.turns).toEqual([
      { role: "user", text: "first of two" },
      { role: "assistant", text: "Answered." },
      { role: "user", text: "second of two" },
      { role: "assistant", text: "Answered." },
    ]);
    expect((await recorded(sidecar)).map((r) => r.argv.at(-1))).toEqual(["first of two", "second of two"]);
    await waitFor(() => storedIn(id), (turns) => turns.length === 4, "both questions and answers stored");
    expect(await storedIn(id)).toEqual([
      ["user", "first of two"],
      ["assistant", "Answered."],
      ["user", "second of two"],
      ["assistant", "Answered."],
    ]);
  });
});
