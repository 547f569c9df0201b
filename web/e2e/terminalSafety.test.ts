// What no program and no clipboard may do in the real window: a hostile
// clipboard pasted at bash's prompt runs nothing, a control sequence with a
// count near 2^31 leaves the page answering, the primary selection works as
// in other X terminals, and a page kept busy by a script cannot keep the
// window from closing: the program asks the operator itself.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { Key, type WebElement } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { terminalRows, waitFor, windowShot } from "./support/window";
import { answerDialog, dialogWindows, screenShot, until, windowTitles } from "./support/windows";

let program: Program;

beforeAll(async () => {
  program = await startProgram({ env: { SHELL: "/bin/bash", PS1: "$ " } });
  await program.driver.wait(async () => (await program.driver.findElements({ css: ".vantel-rail-btn" })).length > 0, 20_000);
});

afterAll(async () => {
  await program?.stop();
});

const script = <T>(text: string, ...args: unknown[]) => program.driver.executeScript(text, ...args) as Promise<T>;

const rows = () => terminalRows(program);

/** Runs `command` at the prompt and waits for the line it prints last. */
async function run(input: WebElement, command: string, last: string) {
  await input.sendKeys(command, Key.ENTER);
  return waitFor(rows, (r) => r.some((row) => row === last), last, 30_000);
}

/** Processes of this run's program (its web processes and the terminal's shell among them), by their environment. */
function programProcesses(home: string): string[] {
  const pids = readdirSync("/proc").filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "WebKitWebDriver") return false;
      return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
    } catch {
      return false;
    }
  });
  return pids.map((pid) => {
    try {
      return `${pid} ${readFileSync(`/proc/${pid}/comm`, "utf8").trim()}`;
    } catch {
      return pid;
    }
  });
}

/** The main window's X id. */
const mainWindow = () => execFileSync("xdotool", ["search", "--name", "^Draxe Vantel$"], { encoding: "utf8" }).split("\n").filter(Boolean)[0];

let input: WebElement;

describe("the terminal against hostile output and clipboards", () => {
  it("opens at bash's prompt", async () => {
    await (await program.driver.findElement({ css: '.vantel-rail-btn[data-tab="terminal"]' })).click();
    await waitFor(async () => (await program.driver.findElements({ css: ".vantel-terminal-status" })).length, (n) => n > 0, "the panel");
    const status = async () => program.driver.findElement({ css: ".vantel-terminal-status" }).getText();
    await waitFor(status, (s) => s === "connected", "the shell");
    await waitFor(rows, (r) => r.slice(2).some((row) => /[$#]$/.test(row)), "the prompt");
    input = await program.driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" });
  });

  it("runs nothing from a pasted end-of-paste marker", async () => {
    await run(input, "clear; echo READY", "READY");
    // The prompt after it: readline has turned bracketed paste on again.
    // (Between commands a pasted line end runs the line, in any terminal.)
    await waitFor(rows, (r) => r.indexOf("READY") >= 0 && /[$#]$/.test(r[r.indexOf("READY") + 1] ?? ""), "the prompt");
    const hostile = "harmless \x1b[201~\x15 echo INJECTED > ~/injected.txt\r";
    await program.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const field = document.createElement("textarea");
       field.value = arguments[0];
       document.body.append(field);
       field.select();
       document.execCommand("copy");
       field.remove();
       document.querySelector(".vantel-terminal .xterm-helper-textarea").focus();
       done();`,
      hostile,
    );
    await program.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys("v").keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    // The paste sits on the prompt's line as text, with nothing run.
    await waitFor(rows, (r) => r.some((row) => row.includes("harmless  echo INJECTED")), "the pasted line");
    await new Promise((r) => setTimeout(r, 500));
    expect(existsSync(path.join(program.home, "injected.txt"))).toBe(false);
    await windowShot(program, "terminal-hostile-paste");
    // Control+C drops the line; the shell answers as before.
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
    await run(input, "echo AF''TER", "AFTER");
    expect(existsSync(path.join(program.home, "injected.txt"))).toBe(false);
  });

  it("stays answering through each sequence with a count of 2^31-1", async () => {
    for (const [name, printed] of [
      ["I", "\\e[2147483647I"],
      ["Z", "\\e[2147483647Z"],
      ["L", "\\e[2147483647L"],
      ["M", "\\e[2147483647M"],
      ["S", "\\e[2147483647S"],
      ["T", "\\e[2147483647T"],
      ["b", "x\\e[2147483647b"],
    ]) {
      await run(input, `clear; printf '${printed}'; echo; echo ${name}-DO''NE`, `${name}-DONE`);
      expect(await script<number>("return 6 * 7")).toBe(42);
    }
    await windowShot(program, "terminal-clamped");
  });

  it("makes a selection the primary selection and pastes it with a middle click", async () => {
    await run(input, "clear; echo pick''me", "pickme");
    const row = await program.driver.findElement({ css: ".vantel-terminal .xterm-screen" });
    const cell = await script<{ width: number; height: number; top: number }>(
      `const rows = [...document.querySelectorAll(".vantel-terminal .xterm-rows > div")];
       const line = rows.find((r) => r.textContent.replace(/\\u00a0/g, " ").trimEnd() === "pickme");
       const screen = document.querySelector(".vantel-terminal .xterm-screen").getBoundingClientRect();
       const box = line.getBoundingClientRect();
       return { width: box.width, height: box.height, top: box.top - screen.top };`,
    );
    // Double-clicking the word selects it.
    const at = { origin: row, x: Math.round(8 - (await row.getRect()).width / 2), y: Math.round(cell.top + cell.height / 2 - (await row.getRect()).height / 2) };
    await program.driver.actions().move(at).doubleClick().perform();
    await waitFor(async () => program.invoke("shell.selection.read_primary"), (answer) => answer.ok === "pickme", "the primary selection");
    // The middle click types it at the prompt: a real X click, since the
    // driver's middle button reaches the page as the main one.
    const rect = await (await program.driver.findElement({ css: ".vantel-terminal .xterm-screen" })).getRect();
    execFileSync("xdotool", ["mousemove", "--window", mainWindow(), String(Math.round(rect.x + 40)), String(Math.round(rect.y + rect.height / 2)), "click", "2"]);
    await waitFor(rows, (r) => r.some((line) => /[$#] pickme$/.test(line)), "the pasted word");
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
  });

  it("gives a right click whole to a program that takes the mouse, with no menu", async () => {
    const rect = await (await program.driver.findElement({ css: ".vantel-terminal .xterm-screen" })).getRect();
    const rightClick = () =>
      execFileSync("xdotool", ["mousemove", "--window", mainWindow(), String(Math.round(rect.x + 60)), String(Math.round(rect.y + rect.height / 2)), "click", "3"]);
    // Without mouse reports the web view's menu opens, as before.
    await run(input, "clear; echo MENU", "MENU");
    rightClick();
    await until(() => (menuOpen() ? true : undefined), "the web view's menu");
    execFileSync("xdotool", ["key", "Escape"]);
    await until(() => (menuOpen() ? undefined : true), "the menu closed");
    // SGR mouse reports on; cat shows what the terminal sends.
    await run(input, "clear; printf '\\e[?1000h\\e[?1006h'; echo RE''PORTS; cat -v", "REPORTS");
    rightClick();
    // The press and its release at the same cell, once each.
    const click = /^\^\[\[<2;(\d+);(\d+)M\^\[\[<2;\1;\2m$/;
    await waitFor(rows, (r) => r.some((row) => click.test(row)), "the press and the release");
    expect(menuOpen()).toBe(false);
    await windowShot(program, "terminal-right-click-reported");
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys("c").keyUp(Key.CONTROL).perform();
    await run(input, "printf '\\e[?1006l\\e[?1000l'; clear; echo OFF", "OFF");
  });
});

/** Whether one of the program's pop-up menus (the web view's context menu) is on screen. */
function menuOpen(): boolean {
  let ids: string[];
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--class", "draxe-vantel"], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch {
    return false;
  }
  return ids.some((id) => {
    try {
      return /POPUP_MENU|DROPDOWN_MENU/.test(execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_TYPE"], { encoding: "utf8" }));
    } catch {
      return false;
    }
  });
}

describe("closing a window whose page is busy", () => {
  it("asks the operator natively; Wait keeps the window, Close Anyway ends it and its children", async () => {
    const home = program.home;
    expect(programProcesses(home).length).toBeGreaterThan(2);
    const id = mainWindow();
    // The page's one thread is kept busy for a while, well past the page's time to answer.
    await script("setTimeout(() => { const end = Date.now() + 20000; while (Date.now() < end); }, 200);");
    await new Promise((r) => setTimeout(r, 600));
    // The window manager's close, as the operator asks for it.
    const askToClose = () => {
      execFileSync("xdotool", ["windowactivate", "--sync", id]);
      execFileSync("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
    };
    askToClose();
    const first = await until(() => dialogWindows()[0], "the program's question", 150);
    expect(first.title).toBe("Draxe Vantel");
    expect(first.transientFor).not.toBeNull();
    await screenShot("close-busy-question");
    answerDialog(first.id, "Escape");
    await until(() => (dialogWindows().length === 0 ? true : undefined), "the question answered");
    expect(windowTitles()).toContain("Draxe Vantel");

    // Asked again, the page has had its time: the question comes at once.
    askToClose();
    const second = await until(() => dialogWindows()[0], "the question again", 20);
    answerDialog(second.id, "Return");
    await until(() => (windowTitles().includes("Draxe Vantel") ? undefined : true), "the window gone", 100);
    // The terminal's shell and the web processes end with the program.
    await until(() => (programProcesses(home).length === 0 ? true : undefined), "the program's processes gone", 300).catch((error) => {
      throw new Error(`${error.message}: ${programProcesses(home).join(", ")}`);
    });
  });
});
