// How runs end in the real program, and what is kept of them: Control+period
// stops a run as the Stop button does; a Retry's earlier attempts stay out of
// sight after a restart; the program killed mid-run keeps what had streamed,
// marked as interrupted; and the page's web process killed mid-run gives a
// page loaded again, saying why, with the draft kept and the run ended.
import { rm, stat } from "node:fs/promises";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writeEngine } from "./support/fakeEngine";
import { restartWithEngine, startWithEngine, stopWithEngine, type EngineProgram } from "./support/engineProgram";
import { descendantsNamed, isAlive } from "./support/processes";
import type { Program } from "./support/program";
import { okCall, waitFor, windowShot } from "./support/window";

let started: EngineProgram;
let program: Program;

interface Shown {
  turns: { role: string; text: string; mark: string | null }[];
  live: string;
  running: boolean;
  input: string;
  toasts: string[];
}

const SHOWN = `
  const panel = document.querySelector('[data-panel-type="ai"]');
  if (!panel || !document.querySelector('.vantel-clist[data-ready="true"]')) return null;
  const text = (el) => (el ? el.textContent : "");
  return {
    turns: [...panel.querySelectorAll("article[data-role]")].map((turn) => ({
      role: turn.getAttribute("data-role"),
      text: text(turn.querySelector(":scope > .vantel-turn-text, :scope > .vantel-md")).trim(),
      mark: turn.querySelector(".vantel-turn-unfinished") ? text(turn.querySelector(".vantel-turn-unfinished")) : null,
    })),
    live: text(panel.querySelector(".vantel-live-answer")),
    running: !!panel.querySelector(".vantel-composer-stop"),
    input: panel.querySelector(".vantel-composer-input")?.value ?? "",
    toasts: [...document.querySelectorAll(".vantel-toast")].map((t) => t.textContent),
  };`;

const shown = async () => {
  try {
    return (await program.driver.executeScript(SHOWN)) as Shown | null;
  } catch {
    // The page is being loaded again.
    return null;
  }
};
const until = (test: (s: Shown) => boolean, what: string, timeout = 30_000) =>
  waitFor(shown, (s) => !!s && test(s), what, timeout) as Promise<Shown>;

const activeId = async () =>
  (await program.driver.executeScript(`return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null`)) as string | null;

interface StoredTurn {
  role: string;
  content: string;
  meta_json: string | null;
}
const storedIn = (id: string) => okCall<StoredTurn[]>(program, "db_get_turns", { conversationId: id });

async function newConversation(): Promise<string> {
  const before = await activeId();
  await program.driver.findElement({ css: 'button[title="New conversation (Ctrl+N; Ctrl+Shift+N in the terminal)"]' }).click();
  return waitFor(activeId, (id) => id !== null && id !== before, "the new conversation") as Promise<string>;
}

async function type(text: string, enter = true) {
  const input = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
  if (enter) await input.sendKeys(text, Key.ENTER);
  else await input.sendKeys(text);
}

/** A screenshot once a fresh start's splash has gone. */
async function shot(name: string): Promise<void> {
  await waitFor(
    () => program.driver.executeScript(`return !document.querySelector(".vantel-splash")`) as Promise<boolean>,
    (gone) => gone,
    "the splash gone",
  );
  await windowShot(program, name);
}

const programPid = () => {
  const [pid] = descendantsNamed(started.program.driverPid, "draxe-vantel");
  if (!pid) throw new Error("the program's process was not found under the driver");
  return pid;
};

const never = () => path.join(started.scratch, "never");

beforeAll(async () => {
  started = await startWithEngine("vantel-endings-");
  program = started.program;
});

afterAll(() => stopWithEngine(started));

describe("every ending said the same way", () => {
  it("Control+period stops the run and marks its answer Stopped, saying nothing else", async () => {
    await writeEngine(started.engine, [{ type: "ready", model: "fake-7b" }, { type: "token", delta: "Half of it" }, { waitFor: never() }]);
    const conversation = await newConversation();
    await type("Tell me everything");
    await until((s) => s.running && s.live.includes("Half of it"), "the run under way");
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys(".").keyUp(Key.CONTROL).perform();
    const stopped = await until((s) => !s.running && s.turns.length === 2, "the stopped answer");
    expect(stopped.turns[1]).toEqual({ role: "assistant", text: "Half of it", mark: "Stopped" });
    expect(stopped.toasts.filter((t) => /stop/i.test(t))).toEqual([]);
    const stored = await waitFor(
      () => storedIn(conversation),
      (turns) => turns.length === 2 && turns[1].meta_json !== JSON.stringify({ inProgress: true }),
      "the stopped answer stored",
    );
    expect(stored[1]).toMatchObject({ content: "Half of it", meta_json: JSON.stringify({ unfinished: { reason: "stopped" } }) });
  });

  it("shows a Retry's exchange once after a restart, as before it", async () => {
    // No engine and no dry run: every attempt is answered by its mark alone.
    await rm(started.engine, { force: true });
    const conversation = await newConversation();
    await type("Is anyone there?");
    const retry = '.vantel-pill[data-code="OSTREL_UNAVAILABLE"] button[title="Resend the last user message"]';
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await until((s) => !s.running && s.turns.length === 2, "the unanswered attempt");
      await waitFor(
        async () => (await program.driver.findElements({ css: retry })).length,
        (count) => count > 0,
        "the pill's Retry",
      );
      // The pill may still be sliding in under the new conversation's toast: the click goes to the button itself.
      await program.driver.executeScript(`document.querySelector(arguments[0]).click()`, retry);
    }
    const before = await until((s) => !s.running && s.turns.length === 2 && s.turns[1].mark !== null, "the last attempt");
    await waitFor(() => storedIn(conversation), (turns) => turns.length === 6, "every attempt stored");

    started = await restartWithEngine(started);
    program = started.program;
    await waitFor(activeId, (id) => id === conversation, "the conversation active again");
    const after = await until((s) => s.turns.length > 0, "the conversation after the restart");
    expect(after.turns).toEqual(before.turns);
    await shot("endings-retry-after-restart");
  });
});

describe("a crash keeps what was streamed", () => {
  it("the program killed 9 s into a run: after a restart the streamed paragraphs are there, marked Interrupted", async () => {
    const steps = [{ type: "ready", model: "fake-7b" }] as Record<string, unknown>[];
    for (let paragraph = 1; paragraph <= 10; paragraph += 1) {
      steps.push({ type: "token", delta: `Paragraph ${paragraph} of the long answer.\n\n` }, { pause: 0.8 });
    }
    steps.push({ waitFor: never() });
    await writeEngine(started.engine, steps);
    const conversation = await newConversation();
    await type("Write ten paragraphs");
    await until((s) => s.live.includes("Paragraph 10"), "ten paragraphs streamed", 40_000);
    // The store follows the screen within two seconds.
    await waitFor(
      () => storedIn(conversation),
      (turns) => turns.length === 2 && turns[1].content.includes("Paragraph 10"),
      "the streamed paragraphs stored",
      10_000,
    );
    const pid = programPid();
    process.kill(pid, "SIGKILL");
    await waitFor(async () => isAlive(pid), (alive) => !alive, "the program gone");

    started = await restartWithEngine(started);
    program = started.program;
    await waitFor(activeId, (id) => id === conversation, "the conversation active again");
    const after = await until((s) => s.turns.length === 2, "the conversation after the restart");
    expect(after.turns[0]).toEqual({ role: "user", text: "Write ten paragraphs", mark: null });
    expect(after.turns[1].text).toContain("Paragraph 1 of the long answer.");
    expect(after.turns[1].text).toContain("Paragraph 10 of the long answer.");
    expect(after.turns[1].mark).toBe("Interrupted");
    await shot("endings-interrupted-after-kill");
  });

  it("the page's web process killed mid-run: the page comes back and says why, the draft stays, the run is ended", async () => {
    // The stop of the first test left its note.
    await rm(`${started.engine}.log.term`, { force: true });
    await writeEngine(started.engine, [
      { type: "ready", model: "fake-7b" },
      { type: "token", delta: "Streamed before the crash." },
      { waitFor: never() },
    ]);
    const conversation = await newConversation();
    await type("Keep talking");
    await until((s) => s.live.includes("Streamed before the crash."), "the run under way");
    // A draft in another conversation, typed while the run goes on.
    const drafting = await newConversation();
    await until((s) => s.turns.length === 0, "the other conversation");
    await type("a draft typed during the run", false);
    await until((s) => s.input === "a draft typed during the run", "the draft typed");
    await waitFor(
      () => storedIn(conversation),
      (turns) => turns.length === 2 && turns[1].content === "Streamed before the crash.",
      "the streamed answer stored",
      10_000,
    );
    const pid = programPid();
    const pages = descendantsNamed(pid, "WebKitWebProcess");
    expect(pages.length).toBeGreaterThan(0);
    for (const page of pages) process.kill(page, "SIGKILL");

    // WebDriver ends its session when the page it drives crashes; the program
    // goes on, loads its page again in a new web process and ends the run.
    const fresh = await waitFor(
      async () => descendantsNamed(pid, "WebKitWebProcess").filter((page) => !pages.includes(page)),
      (found) => found.length > 0,
      "the page loaded again in a new web process",
    );
    expect(fresh.length).toBeGreaterThan(0);
    await waitFor(
      async () => (await stat(`${started.engine}.log.term`).catch(() => null)) !== null,
      (stopped) => stopped,
      "the engine stopped",
    );
    // Some time on, the program still runs.
    await new Promise((resolve) => setTimeout(resolve, 2_000));
    expect(isAlive(pid)).toBe(true);

    // What the reloaded page shows, seen through a new session on the same folders.
    process.kill(pid, "SIGTERM");
    await waitFor(async () => isAlive(pid), (alive) => !alive, "the program ended");
    started = await restartWithEngine(started);
    program = started.program;
    const back = await until((s) => s.turns.length === 0 || s.input !== "", "the page after the restart");
    expect(await activeId()).toBe(drafting);
    expect(back.input).toBe("a draft typed during the run");
    await program.driver.findElement({ css: `.vantel-crow[data-id="${conversation}"]` }).click();
    const run = await until((s) => s.turns.length === 2, "the run's conversation");
    expect(run.turns[1]).toEqual({ role: "assistant", text: "Streamed before the crash.", mark: "Interrupted" });
    expect(run.running).toBe(false);

    // The address the program loads its page again with makes the page say why.
    await program.driver.get("vantel://app/index.html?reloaded=crashed");
    const told = await until((s) => s.toasts.length > 0, "the page loaded again, saying why");
    expect(told.toasts.join(" ")).toContain("The page crashed and was reloaded.");
    expect(await program.driver.getCurrentUrl()).toBe("vantel://app/index.html");
    await shot("endings-page-reloaded");
  });
});
