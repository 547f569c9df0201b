// The Terminal panel on the fake bridge: what it writes at mount, its states,
// spawn and write failures, sizes sent to the shell, keys, and Snip to chat.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { envelope, launch, openPage, shot, toastTexts, waitUntil as until, type AnswerTable, type PageSession } from "./harness";
import { answers, conversation } from "./chat/fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const terminalFirst = {
  "vantel.tabs": envelope({ active: "terminal", showInternal: false }),
  "vantel.panels": envelope({ panels: [{ id: "terminal-1", type: "terminal", focused: true }] }),
};

async function withTerminal(extra: AnswerTable, body: (s: PageSession) => Promise<void>, viewport?: { width: number; height: number }) {
  const session = await openPage(browser, {
    answers: answers([conversation("conv_a")], extra),
    storage: terminalFirst,
    viewport,
    waitFor: ".vantel-terminal .xterm",
  });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

/** The emulator's rows as text, trailing blanks trimmed. */
const screenRows = (page: Page) =>
  page.$$eval(".vantel-terminal .xterm-rows > div", (rows) =>
    rows.map((row) => (row.textContent ?? "").replace(/\u00a0/g, " ").trimEnd()),
  );
const status = (page: Page) => page.locator(".vantel-terminal-status").textContent();
const screenHas = (page: Page, text: string) => until(async () => (await screenRows(page)).some((row) => row.includes(text)), text);

describe("terminal panel", () => {
  test("a fresh panel writes its three lines and stays starting until the spawn answers", () =>
    withTerminal({ pty_spawn: { pending: true } }, async ({ page, callsTo }) => {
      await screenHas(page, "Draxe Terminal");
      const rows = await screenRows(page);
      expect(rows.slice(0, 3)).toEqual(["Draxe Terminal", "Starting native PTY bridge...", ""]);
      expect(await status(page)).toBe("starting");
      const [spawn] = await callsTo("pty_spawn");
      const args = spawn.args as { rows: number; cols: number; cwd: null };
      expect(args.cwd).toBeNull();
      expect(args.rows).toBeGreaterThan(10);
      expect(args.cols).toBeGreaterThan(40);
      expect(await page.locator(".vantel-terminal-snip").getAttribute("title")).toBe("Capture the last 40 lines as chat context");
    }));

  test("connected after the spawn, then the shell's output, its end and its exit code", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      const [spawn] = await s.callsTo("pty_spawn");
      const [resize] = await s.callsTo("pty_resize");
      const { rows, cols } = spawn.args as { rows: number; cols: number };
      expect(resize.args).toEqual({ rows, cols });
      await s.emit("pty://data", "\x1b[1;32mhello\x1b[0m from the shell\r\n$ ");
      await screenHas(page, "hello from the shell");
      await s.emit("pty://eof", null);
      expect(await status(page)).toBe("closed");
      await s.emit("pty://exit", 3);
      expect(await status(page)).toBe("exited 3");
      await shot(page, "terminal-output");
    }));

  test("a refused spawn shows the error state and line", () =>
    withTerminal({ pty_spawn: { error: "spawn: /bin/nosuch: No such file or directory" } }, async ({ page }) => {
      await screenHas(page, "PTY spawn failed: spawn: /bin/nosuch: No such file or directory");
      expect(await status(page)).toBe("error");
    }));

  test("keys go to the shell as the terminal encodes them; a refused write adds one error line per press", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      await page.locator(".vantel-terminal .xterm").click({ timeout: 5000 });
      for (const key of ["l", "s", "Tab", "ArrowUp", "Control+c", "Enter"]) await page.keyboard.press(key);
      await until(async () => (await s.callsTo("pty_write")).length >= 6, "six writes");
      // Tab stays in the terminal instead of moving the focus.
      expect(await page.evaluate(() => document.activeElement?.closest(".xterm") !== null)).toBe(true);
      // Command presses are the page's own and never reach the shell: this one opens the palette.
      await page.keyboard.press("Meta+k");
      await page.waitForSelector('[aria-label="Command palette"]', { timeout: 5000 });
      expect((await s.callsTo("pty_write")).map((c) => (c.args as { data: string }).data)).toEqual([
        "l", "s", "\t", "\x1b[A", "\x03", "\r",
      ]);
      // Escape closes it once the focus is in its search field.
      await until(() => page.evaluate(() => document.activeElement?.closest('[aria-label="Command palette"]') != null), "the palette's focus");
      await page.keyboard.press("Escape");
      await page.waitForSelector('[aria-label="Command palette"]', { state: "detached", timeout: 5000 });
      await page.locator(".vantel-terminal .xterm").click({ timeout: 5000 });
      await s.setAnswer("pty_write", { error: "pty is not running" });
      await page.keyboard.press("x");
      await page.keyboard.press("y");
      const failures = async () =>
        (await screenRows(page)).filter((row) => row.includes("PTY write failed: pty is not running")).length;
      await until(async () => (await failures()) >= 2, "two failure lines");
      // No third line follows for two presses.
      await page.waitForTimeout(200);
      expect(await failures()).toBe(2);
    }));

  test("a panel resize refits the terminal and tells the shell once the size changed", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      const before = (await s.callsTo("pty_resize")).length;
      const { cols } = (await s.callsTo("pty_spawn"))[0].args as { cols: number };
      // A second panel beside it takes about half the width.
      await page.locator('.vantel-rail-btn[data-tab="code"]').click();
      await until(async () => (await s.callsTo("pty_resize")).length > before, "a resize");
      const last = (await s.callsTo("pty_resize")).at(-1)!.args as { rows: number; cols: number };
      expect(last.cols).toBeLessThan(cols * 0.7);
      // Showing a full-page view parks the panel: no size is sent for it.
      const count = (await s.callsTo("pty_resize")).length;
      await page.locator('.vantel-rail-btn[data-tab="settings"]').click();
      await page.waitForTimeout(200);
      expect((await s.callsTo("pty_resize")).length).toBe(count);
    }));

  test("Snip to chat hands the last lines to the composer, shows the conversation and puts the focus in the composer", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      await s.emit("pty://data", "$ ls\r\nREADME.md  src\r\n$ ");
      await screenHas(page, "README.md");
      await page.locator(".vantel-terminal-snip").click();
      // Title, starting line, empty line, then the three shell lines.
      await until(async () => (await toastTexts(page)).includes("Snipped 6 lines to chat"), "the toast");
      expect(await page.locator(".vantel-rail-btn-active").getAttribute("data-tab")).toBe("conversation");
      const chip = page.locator('.vantel-chip[data-kind="terminal"]');
      expect(await chip.getAttribute("title")).toBe("terminal · last 6");
      expect(await chip.locator(".vantel-chip-label").textContent()).toBe("terminal · 6 lines");
      // The keyboard follows: what the operator types next goes to the composer, not the terminal.
      await until(
        async () => page.evaluate(() => document.activeElement?.classList.contains("vantel-composer-input") === true),
        "the composer's focus",
      );
      const writes = (await s.callsTo("pty_write")).length;
      await page.keyboard.type("about this");
      expect(await page.locator(".vantel-composer-input").inputValue()).toBe("about this");
      expect((await s.callsTo("pty_write")).length).toBe(writes);
      await shot(page, "terminal-snipped");
    }));

  test("output is in the emulator before its delivery returns, whole and in order, however it is cut", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      // 3,000 numbered lines cut at odd places, colour escapes among them cut
      // in two; Snip before the delivery's task ends sees the last lines.
      const text = Array.from({ length: 3000 }, (_, i) => `line ${i}\x1b[1;3${i % 8}m!\x1b[0m`).join("\r\n") + "\r\nlast";
      const pieces: string[] = [];
      for (let at = 0, cut = 1; at < text.length; at += cut, cut = ((cut * 7 + 3) % 4001) + 1) pieces.push(text.slice(at, at + cut));
      expect(pieces.join("")).toBe(text);
      await page.evaluate((chunks) => {
        const harness = (window as unknown as { __harness: { emit(e: string, p: unknown): void } }).__harness;
        for (const chunk of chunks) harness.emit("pty://data", chunk);
        queueMicrotask(() => document.querySelector<HTMLButtonElement>(".vantel-terminal-snip")!.click());
      }, pieces);
      await until(async () => (await toastTexts(page)).includes("Snipped 40 lines to chat"), "the toast");
      const sent = page.locator('.vantel-chip[data-kind="terminal"]');
      expect(await sent.count()).toBe(1);
      await page.locator(".vantel-composer-input").fill("what is this");
      await page.locator(".vantel-composer-input").press("Enter");
      await until(async () => (await s.callsTo("ostrel_chat")).length === 1, "the send");
      const content = ((await s.callsTo("ostrel_chat"))[0].args as { messages: { content: string }[] }).messages.at(-1)!.content;
      const expected = [...Array.from({ length: 39 }, (_, i) => `line ${2961 + i}!`), "last"].join("\n");
      expect(content).toContain(expected);
    }));

  test("the panel acknowledges the output its emulator has parsed, in the page's count of text", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      const pieces = ["x".repeat(200_000) + "\r\n", "héllo 😀\r\n", "$ "];
      for (const piece of pieces) await s.emit("pty://data", piece);
      const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
      const acknowledged = async () =>
        (await s.callsTo("pty_ack")).reduce((sum, call) => sum + (call.args as { count: number }).count, 0);
      await until(async () => (await acknowledged()) >= total, "the acknowledgements");
      expect(await acknowledged()).toBe(total);
      await screenHas(page, "héllo");
    }));

  test("Snip to chat of a cleared screen adds nothing", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      await s.emit("pty://data", "\x1b[2J\x1b[H");
      await until(async () => !(await screenRows(page)).some((row) => row !== ""), "a clear screen");
      await page.locator(".vantel-terminal-snip").click();
      await until(async () => (await toastTexts(page)).includes("Terminal buffer is empty"), "the toast");
      expect(await page.locator(".vantel-rail-btn-active").getAttribute("data-tab")).toBe("terminal");
      expect(await page.locator('.vantel-chip[data-kind="terminal"]').count()).toBe(0);
    }));

  test("a paste types only what it shows: markers and controls go, line ends are carriage returns", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      // Bracketed paste on, as bash asks for it at its prompt.
      await s.emit("pty://data", "\x1b[?2004h$ ");
      await screenHas(page, "$");
      const paste = (text: string) =>
        page.evaluate((text) => {
          const data = new DataTransfer();
          data.setData("text/plain", text);
          const target = document.querySelector(".vantel-terminal .xterm-helper-textarea")!;
          target.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        }, text);
      await paste("harmless \x1b[201~\x15 echo INJECTED > ~/injected.txt\r\x07\x9b1mline two\n");
      await until(async () => (await s.callsTo("pty_write")).length === 1, "the paste");
      expect((await s.callsTo("pty_write"))[0].args).toEqual({
        data: "\x1b[200~harmless  echo INJECTED > ~/injected.txt\r1mline two\r\x1b[201~",
      });
      // Without bracketed paste the text goes as it is, cleaned the same way.
      await s.emit("pty://data", "\x1b[?2004l");
      await paste("a\x1bb\r\nc");
      await until(async () => (await s.callsTo("pty_write")).length === 2, "the second paste");
      expect((await s.callsTo("pty_write"))[1].args).toEqual({ data: "ab\rc" });
    }));

  test("a sequence with a count of 2^31-1 leaves the page answering, and the screen as the count asks", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      for (const final of ["I", "L", "M", "S", "T", "Z", "b"]) {
        await s.emit("pty://data", `\x1bc${final}-before\r\nsecond line\x1b[H\x1b[2147483647${final}\r\n${final}-after`);
        // The page answers, and has parsed what followed the sequence.
        await screenHas(page, `${final}-after`);
        expect(await page.evaluate(() => 6 * 7)).toBe(42);
      }
      // Insert lines pushed both lines off the screen; repeat filled the screen with the last character.
      await s.emit("pty://data", "\x1bcone\r\ntwo\x1b[H\x1b[2147483647L");
      await until(async () => !(await screenRows(page)).some((row) => row === "one" || row === "two"), "lines pushed out");
      await s.emit("pty://data", "\x1bcz\x1b[2147483647b");
      await until(async () => (await screenRows(page)).every((row) => /^z+$/.test(row)), "a screen of z");
    }));

  test("with mouse reports on, a right click is the program's press and release and opens no menu", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      await page.evaluate(() => {
        (window as unknown as { menus: boolean[] }).menus = [];
        window.addEventListener("contextmenu", (event) => {
          setTimeout(() => (window as unknown as { menus: boolean[] }).menus.push(event.defaultPrevented));
        }, true);
      });
      const menus = () => page.evaluate(() => (window as unknown as { menus: boolean[] }).menus);
      const screen = page.locator(".vantel-terminal .xterm-screen");
      // Without reports the menu is the web view's, as before.
      await screen.click({ button: "right", position: { x: 40, y: 20 } });
      await until(async () => (await menus()).length === 1, "the first menu");
      expect(await menus()).toEqual([false]);
      // SGR reports, as full-screen programs ask for them.
      await s.emit("pty://data", "\x1b[?1000h\x1b[?1006h");
      await until(() => page.evaluate(() => true), "the mode");
      const before = (await s.callsTo("pty_write")).length;
      await screen.click({ button: "right", position: { x: 40, y: 20 } });
      await until(async () => (await menus()).length === 2, "the second menu");
      expect((await menus())[1]).toBe(true);
      await until(async () => (await s.callsTo("pty_write")).length - before >= 2, "press and release");
      const reports = (await s.callsTo("pty_write")).slice(before).map((c) => (c.args as { data: string }).data);
      // Button 2 (the right one) pressed, then released.
      expect(reports.map((r) => r.replace(/;\d+;\d+/, ""))).toEqual(["\x1b[<2M", "\x1b[<2m"]);
    }));

  test("a selection becomes the primary selection; a middle click pastes it, cleaned", () =>
    withTerminal(
      { "shell.selection.read_primary": { value: "echo \x1b[201~picked\n" }, "shell.selection.set_primary": { value: null } },
      async (s) => {
        const { page } = s;
        await until(async () => (await status(page)) === "connected", "connected");
        await s.emit("pty://data", "\x1bcselect me please\r\n$ ");
        await screenHas(page, "select me please");
        await page.locator(".vantel-terminal .xterm-screen").dblclick({ position: { x: 20, y: 8 } });
        await until(async () => (await s.callsTo("shell.selection.set_primary")).length > 0, "the primary selection");
        expect((await s.callsTo("shell.selection.set_primary")).at(-1)?.args).toEqual({ text: "select" });
        await page.locator(".vantel-terminal .xterm-screen").click({ button: "middle", position: { x: 40, y: 30 } });
        await until(async () => (await s.callsTo("pty_write")).length === 1, "the middle-click paste");
        expect((await s.callsTo("pty_write"))[0].args).toEqual({ data: "echo picked\r" });
        // While the program takes the mouse, the middle click is its own.
        await s.emit("pty://data", "\x1b[?1000h\x1b[?1006h");
        await until(() => page.evaluate(() => true), "the mode");
        await page.locator(".vantel-terminal .xterm-screen").click({ button: "middle", position: { x: 40, y: 30 } });
        await until(async () => (await s.callsTo("pty_write")).length >= 3, "the reports");
        expect((await s.callsTo("shell.selection.read_primary")).length).toBe(1);
      },
    ));

  test("closing the panel ends the session and lets go of every event", () =>
    withTerminal({}, async (s) => {
      const { page } = s;
      await until(async () => (await status(page)) === "connected", "connected");
      expect(await s.listenerCount("pty://data")).toBe(1);
      await page.locator('.vantel-panel[data-panel-type="terminal"] .vantel-panel-close').click();
      await until(async () => (await s.callsTo("pty_kill")).length === 1, "pty_kill");
      for (const event of ["pty://data", "pty://eof", "pty://exit"]) expect(await s.listenerCount(event)).toBe(0);
    }));
});
