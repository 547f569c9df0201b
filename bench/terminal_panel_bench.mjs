#!/usr/bin/env node
// Terminal panel benchmark in the real program (under a display, through
// WebKitWebDriver) with the real shell session: MB/s end to end for `cat` of
// a large file and for `yes | head -c N` (from the command to its last line
// on the screen), keystroke-to-echo latency while idle and during a flood,
// how long Ctrl+C takes to bring the prompt back during `yes`, and the web
// process's memory before, at the peak of and after the floods: its PSS, and
// its anonymous memory, which stands in for the page's heap (WebKit does not
// show the heap's size to the page).
// Usage: VANTEL_BIN=... DISPLAY=:N node bench/terminal_panel_bench.mjs [--quick]
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { memoryBelow, startWindow } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const FLOOD = quick ? 2_000_000 : 50_000_000;
const KEYS = quick ? 15 : 60;
// How long one flood may take before it is reported as timed out.
const FLOOD_LIMIT_MS = quick ? 15_000 : 300_000;

const binary = process.env.VANTEL_BIN;
if (!binary || !process.env.DISPLAY) {
  console.log("terminal panel bench: skipped (set VANTEL_BIN and DISPLAY, e.g. under Xvfb)");
  process.exit(0);
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pick = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const latency = (xs) => `median ${pick(xs, 0.5).toFixed(1)} ms, p99 ${pick(xs, 0.99).toFixed(1)} ms (${xs.length} keys)`;
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`;

/** The summed PSS and anonymous memory of the web processes below `root`, in bytes. */
const webMemory = async (root) => (await memoryBelow(root)).web;

// In the page: send keys through the emulator's own input, and watch its rows.
const PAGE_HELPERS = `
  window.__bench = {
    input: () => document.querySelector(".vantel-terminal .xterm-helper-textarea"),
    rows: () => [...document.querySelectorAll(".vantel-terminal .xterm-rows > div")].map((r) => r.textContent.replace(/\\u00a0/g, " ").trimEnd()),
    key(key, ctrl = false) {
      const target = this.input();
      target.focus();
      const code = key.length === 1 ? "Key" + key.toUpperCase() : key;
      const keyCode = key === "Enter" ? 13 : key.toUpperCase().charCodeAt(0);
      target.dispatchEvent(new KeyboardEvent("keydown", { key, code, keyCode, ctrlKey: ctrl, bubbles: true, cancelable: true }));
      if (!ctrl && key.length === 1) target.dispatchEvent(new KeyboardEvent("keypress", { key, code, charCode: key.charCodeAt(0), keyCode: key.charCodeAt(0), bubbles: true, cancelable: true }));
    },
    // Resolves with the milliseconds until a row passes the test: checked on every change of the
    // rows, or every 20 ms during a flood, where checking every change would slow the page itself.
    until(test, timeout, poll = false) {
      return new Promise((resolve) => {
        const start = performance.now();
        const rows = document.querySelector(".vantel-terminal .xterm-rows");
        const stop = () => { observer?.disconnect(); clearInterval(ticker); clearTimeout(timer); };
        const check = () => {
          if (this.rows().some(test)) { stop(); resolve(performance.now() - start); }
        };
        const observer = poll ? null : new MutationObserver(check);
        observer?.observe(rows, { subtree: true, childList: true, characterData: true });
        const ticker = poll ? setInterval(check, 20) : 0;
        const timer = setTimeout(() => { stop(); resolve(-1); }, timeout);
        check();
      });
    },
  };`;

async function main() {
  const root = await mkdtemp(path.join(os.tmpdir(), "vantel-terminal-bench-"));
  const home = path.join(root, "home");
  await mkdir(path.join(home, "Projects"), { recursive: true });
  const big = path.join(root, "flood.txt");
  // Exactly FLOOD bytes, ending with a line end, so the marker echoed after it starts a row of its own.
  const line = "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  await writeFile(big, line.repeat(Math.ceil(FLOOD / line.length)).slice(0, FLOOD - 1) + "\n");
  const env = {
    ...process.env,
    HOME: home,
    SHELL: "/bin/bash",
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_CONFIG_HOME: path.join(root, "config"),
  };
  await writeFile(path.join(home, ".bash_profile"), "PS1='READY$ '\n");
  const { driver, driverProcess } = await startWindow(binary, env);
  try {
    await driver.manage().setTimeouts({ script: 600_000 });
    await driver.wait(async () => (await driver.findElements({ css: '.vantel-rail-btn[data-tab="terminal"]' })).length > 0, 20_000);
    await (await driver.findElement({ css: '.vantel-rail-btn[data-tab="terminal"]' })).click();
    await driver.wait(async () => {
      const found = await driver.findElements({ css: ".vantel-terminal-status" });
      return found.length > 0 && (await found[0].getText()) === "connected";
    }, 20_000);
    await driver.executeScript(PAGE_HELPERS);
    await driver.executeAsyncScript(`const done = arguments[0]; __bench.until((r) => r.startsWith("READY$"), 10000).then(done);`);
    // Commands go in as the operator types them, through the emulator's input.
    const typeCommand = async (command) =>
      (await driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" })).sendKeys(command, "\uE007");
    const run = (script, ...args) => driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(done, (e) => done(String(e)));`, ...args);

    const memStart = await webMemory(driverProcess.pid);
    const memPeak = { ...memStart };
    const sampler = setInterval(
      () =>
        void webMemory(driverProcess.pid).then((now) => {
          memPeak.pss = Math.max(memPeak.pss, now.pss);
          memPeak.anon = Math.max(memPeak.anon, now.anon);
        }),
      250,
    );

    // Keystroke to echo while idle: each typed character shows on the prompt's row.
    const idle = await run(`
      const times = [];
      for (let i = 0; i < ${KEYS}; i++) {
        const ch = "abcdefghij"[i % 10];
        const before = __bench.rows().join("\\n");
        const start = performance.now();
        const seen = __bench.until(() => __bench.rows().join("\\n") !== before, 2000);
        __bench.key(ch);
        const ms = await seen;
        if (ms >= 0) times.push(performance.now() - start);
        await new Promise((r) => setTimeout(r, 20));
      }
      __bench.key("u", true);
      return times;`);
    console.log(
      `terminal: keystroke to echo, idle: ${idle.length ? latency(idle) : "no echo seen"}` +
        (idle.length < KEYS ? `, ${KEYS - idle.length} keys without an echo in time` : ""),
    );

    for (const [label, command] of [
      [`cat of a ${mb(FLOOD)} file`, `cat ${big}; echo DONE-CAT`],
      [`yes | head -c ${FLOOD}`, `yes | head -c ${FLOOD}; echo DONE-YES`],
    ]) {
      const marker = command.split("echo ")[1];
      const start = Date.now();
      await typeCommand(command);
      let ms = -1;
      while (Date.now() - start < FLOOD_LIMIT_MS) {
        if ((await driver.executeScript("return __bench.rows();")).includes(marker)) {
          ms = Date.now() - start;
          break;
        }
        await new Promise((r) => setTimeout(r, 100));
      }
      if (ms >= 0) {
        console.log(`terminal: ${label}: ${(ms / 1000).toFixed(2)} s, ${(FLOOD / 1e6 / (ms / 1000)).toFixed(1)} MB/s end to end`);
        continue;
      }
      console.log(`terminal: ${label}: timed out after ${FLOOD_LIMIT_MS / 1000} s (under ${(FLOOD / 1e6 / (FLOOD_LIMIT_MS / 1000)).toFixed(2)} MB/s)`);
      // Stop it, so what follows starts at a prompt.
      await driver.executeScript('__bench.key("c", true);');
      await driver.executeAsyncScript(`const done = arguments[0]; __bench.until((r) => r.startsWith("READY$"), 30000, true).then(done);`);
    }

    // Keystroke to echo during a flood: the echo arrives in the stream behind the output already
    // written; it counts when the page receives it.
    await typeCommand("yes");
    const flood = await run(`
      await new Promise((r) => setTimeout(r, 1000));
      const times = [];
      for (let i = 0; i < ${KEYS}; i++) {
        const ch = "Q";
        const start = performance.now();
        const got = new Promise((resolve) => {
          const stop = window.__VANTEL_IPC__.listen("pty://data", (data) => {
            if (data.includes(ch)) { stop(); requestAnimationFrame(() => resolve(performance.now() - start)); }
          });
          setTimeout(() => { stop(); resolve(-1); }, ${quick ? 2000 : 5000});
        });
        __bench.key(ch);
        const ms = await got;
        if (ms >= 0) times.push(ms);
        await new Promise((r) => setTimeout(r, 30));
      }
      return times;`);
    const missed = KEYS - flood.length;
    console.log(
      `terminal: keystroke to echo during \`yes\` (echo received, next frame): ${flood.length ? latency(flood) : "no echo seen"}` +
        (missed ? `, ${missed} keys without an echo in time` : ""),
    );

    const interrupt = await run(`
      await new Promise((r) => setTimeout(r, 500));
      const seen = __bench.until((r) => r.startsWith("READY$"), 10000, true);
      __bench.key("c", true);
      return seen;`);
    console.log(`terminal: Ctrl+C during \`yes\` to the prompt: ${interrupt < 0 ? "no prompt within 10 s" : `${interrupt.toFixed(0)} ms`}`);

    await new Promise((r) => setTimeout(r, 3000));
    clearInterval(sampler);
    const memEnd = await webMemory(driverProcess.pid);
    console.log(`terminal: web process PSS: ${mb(memStart.pss)} before, ${mb(memPeak.pss)} at the peak, ${mb(memEnd.pss)} 3 s after`);
    console.log(
      `terminal: web process anonymous memory (the page's heap and more): ${mb(memStart.anon)} before, ` +
        `${mb(memPeak.anon)} at the peak (+${mb(memPeak.anon - memStart.anon)}), ${mb(memEnd.anon)} 3 s after`,
    );
  } finally {
    await driver.quit().catch(() => {});
    driverProcess.kill();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

await main();
