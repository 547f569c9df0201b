#!/usr/bin/env node
// Terminal panel benchmark in the real program (under a display, through
// WebKitWebDriver) with the real shell session: MB/s end to end for `cat` of
// a large file of prose and `ls --color` output, for `seq`, and for
// `yes | head -c N` (from the Enter key to the last line on the screen),
// each beside the rate of the same emulator build writing the same bytes in
// a bare WebKitGTK window with a terminal of the same size (started as a
// process of its own, in the same run), and their ratio; CPU of the
// program's processes while the panel sits idle at the prompt, against the
// same time before the panel was opened; keystroke-to-echo latency while
// idle and during a flood,
// how long Ctrl+C takes to bring the prompt back during `yes`, and the web
// process's memory before, at the peak of and after the floods: its PSS, and
// its anonymous memory, which stands in for the page's heap (WebKit does not
// show the heap's size to the page).
// Usage: VANTEL_BIN=... DISPLAY=:N node bench/terminal_panel_bench.mjs [--quick]
// (or `npm run bench:terminal` in web/). The bare window is the benchmark
// build's bare_window beside the program (build/bench/bare_window), or
// BARE_WINDOW.
import { execFileSync, spawn } from "node:child_process";
import { copyFile, mkdtemp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { memoryBelow, require, startWindow } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const FLOOD = quick ? 2_000_000 : 50_000_000;
// The mixed file and `seq` count: about 20 MB each in the full run.
const MIXED = quick ? 2_000_000 : 20_000_000;
const SEQ = quick ? 300_000 : 3_000_000;
// The panel's rate goal, as a share of the bare window's.
const RATIO_GOAL = 0.75;
const KEYS = quick ? 15 : 60;
// How long one flood may take before it is reported as timed out.
const FLOOD_LIMIT_MS = quick ? 15_000 : 300_000;

const binary = process.env.VANTEL_BIN && path.resolve(process.env.VANTEL_BIN);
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
const load = () => `load average ${os.loadavg().map((x) => x.toFixed(2)).join(" ")}`;

/** CPU seconds (user and system) of `root` and every process below it. */
async function cpuBelow(root) {
  const { readdir } = await import("node:fs/promises");
  const parents = new Map();
  const ticks = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, "utf8").catch(() => null);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parents.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let sum = 0;
  const walk = (pid) => {
    sum += ticks.get(pid) ?? 0;
    for (const [child, parent] of parents) if (parent === pid) walk(child);
  };
  walk(root);
  return sum / 100;
}
const cpuShare = async (root, ms) => {
  const before = await cpuBelow(root);
  await new Promise((r) => setTimeout(r, ms));
  return (((await cpuBelow(root)) - before) / (ms / 1000)) * 100;
};

/** A file of prose paragraphs and `ls --color` listings, `size` bytes, ending with a line end. */
function mixedText(size) {
  const words = ("the operator watches a local engine answer while the console keeps its history in order and " +
    "every tool card folds away once the run has ended so that nothing but the answer stays in view").split(" ");
  let listing = "";
  try {
    listing = execFileSync("ls", ["--color=always", "-l", "/usr/bin", "/usr/share"], { encoding: "utf8", maxBuffer: 1 << 26 });
  } catch {
    listing = "\x1b[0m\x1b[01;34mdir\x1b[0m  \x1b[01;32mprogram\x1b[0m  file.txt\n".repeat(200);
  }
  const lines = listing.split("\n");
  const parts = [];
  let length = 0;
  for (let block = 0; length < size; block++) {
    let paragraph = "";
    for (let i = 0; i < 120; i++) {
      paragraph += words[(block * 7 + i * 13) % words.length] + (i % 14 === 13 ? "\n" : " ");
    }
    const from = (block * 97) % Math.max(1, lines.length - 60);
    const chunk = paragraph + "\n" + lines.slice(from, from + 60).join("\n") + "\n";
    parts.push(chunk);
    length += chunk.length;
  }
  return parts.join("").slice(0, size - 1) + "\n";
}

/** Runs the same emulator build in a bare WebKitGTK window on `files` with a terminal of `width` x `height` px. */
async function bareRates(root, env, files, width, height) {
  const bare = process.env.BARE_WINDOW ?? path.join(path.dirname(binary), "bench", "bare_window");
  const folder = path.join(root, "bare");
  await mkdir(folder, { recursive: true });
  const here = path.dirname(fileURLToPath(import.meta.url));
  for (const [pkg, file] of [
    ["@xterm/xterm", "lib/xterm.mjs"],
    ["@xterm/xterm", "css/xterm.css"],
    ["@xterm/addon-fit", "lib/addon-fit.mjs"],
    ["@xterm/addon-unicode11", "lib/addon-unicode11.mjs"],
  ])
    await copyFile(path.join(path.dirname(require.resolve(`${pkg}/package.json`)), file), path.join(folder, path.basename(file)));
  const names = [];
  for (const [i, file] of files.entries()) {
    names.push(`data-${i}.txt`);
    await copyFile(file, path.join(folder, `data-${i}.txt`));
  }
  const query = new URLSearchParams({ width: String(width), height: String(height) });
  for (const name of names) query.append("file", name);
  // The bare window loads a fixed address: the page gets its query written in.
  const page = await readFile(path.join(here, "terminal", "bare_terminal.html"), "utf8");
  await writeFile(
    path.join(folder, "index.html"),
    page.replace("new URLSearchParams(location.search)", `new URLSearchParams(${JSON.stringify(query.toString())})`),
  );
  const child = spawn(bare, ["--serve", folder], { env, stdio: ["ignore", "pipe", "ignore"] });
  try {
    return await new Promise((resolve, reject) => {
      let text = "";
      const cpu = [];
      const timer = setTimeout(() => reject(new Error("the bare window gave no figures in time")), FLOOD_LIMIT_MS * files.length);
      // Lines are handled one after another, so each CPU reading pairs with its own mark.
      let handled = Promise.resolve();
      const handle = async (line) => {
        const mark = /^(run|ran) (\d+)$/.exec(line);
        if (mark) {
          const seconds = await cpuBelow(child.pid);
          const at = Number(mark[2]);
          cpu[at] = mark[1] === "run" ? -seconds : cpu[at] + seconds;
        }
        if (line.startsWith("result ")) {
          clearTimeout(timer);
          const result = JSON.parse(line.slice(7));
          result.runs.forEach((run, i) => (run.cpu = cpu[i]));
          resolve(result);
        }
      };
      child.stdout.on("data", (chunk) => {
        text += chunk;
        const lines = text.split("\n");
        text = lines.pop();
        for (const line of lines) handled = handled.then(() => handle(line));
      });
      child.on("exit", (code) => reject(new Error(`the bare window ended early (${code})`)));
    });
  } finally {
    child.kill();
  }
}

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
    // Counts the emulator's renders of its rows (each one changes them in one task) until stopped.
    renders() {
      let count = 0;
      const observer = new MutationObserver(() => count++);
      observer.observe(document.querySelector(".vantel-terminal .xterm-rows"), { subtree: true, childList: true });
      return () => { observer.disconnect(); return count; };
    },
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
  const mixed = path.join(root, "mixed.txt");
  await writeFile(mixed, mixedText(MIXED));
  const numbers = path.join(root, "seq.txt");
  await writeFile(numbers, execFileSync("seq", ["1", String(SEQ)], { maxBuffer: 1 << 28 }));
  const { driver, driverProcess } = await startWindow(binary, env);
  try {
    await driver.manage().setTimeouts({ script: 600_000 });
    await driver.wait(async () => (await driver.findElements({ css: '.vantel-rail-btn[data-tab="terminal"]' })).length > 0, 20_000);
    await new Promise((r) => setTimeout(r, 2000));
    const cpuWithout = await cpuShare(driverProcess.pid, 3000);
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

    // Idle at the prompt, focused (its cursor blinking), against the same time before the panel was opened.
    await new Promise((r) => setTimeout(r, 1000));
    const cpuIdle = await cpuShare(driverProcess.pid, 3000);
    console.log(
      `terminal: CPU of the program's processes, idle: ${cpuWithout.toFixed(1)} % of a core before the panel was opened, ` +
        `${cpuIdle.toFixed(1)} % with the panel at its prompt (${load()})`,
    );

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

    // From the Enter key to the marker's own row on the screen, timed in the page as the bare window times itself.
    const timed = async (command, marker) => {
      await (await driver.findElement({ css: ".vantel-terminal .xterm-helper-textarea" })).sendKeys(command);
      const { ms, frames } = await run(`
        const seen = __bench.until((r) => r === ${JSON.stringify(marker)}, ${FLOOD_LIMIT_MS}, true);
        const renders = __bench.renders();
        const start = performance.now();
        __bench.key("Enter");
        const ms = await seen;
        return { ms: ms < 0 ? -1 : performance.now() - start, frames: renders() };`);
      if (ms < 0) {
        // Stop it, so what follows starts at a prompt.
        await driver.executeScript('__bench.key("c", true);');
        await driver.executeAsyncScript(`const done = arguments[0]; __bench.until((r) => r.startsWith("READY$"), 30000, true).then(done);`);
      }
      await driver.executeScript('__bench.key("l", true);');
      await new Promise((r) => setTimeout(r, 300));
      return { ms, frames };
    };
    const rate = (bytes, ms) => bytes / 1e6 / (ms / 1000);
    const panelRuns = [];
    for (const [label, command, marker, bytes] of [
      [`cat of a ${mb(MIXED)} file of prose and \`ls --color\``, `cat ${mixed}; echo DONE-CAT`, "DONE-CAT", MIXED],
      [`seq 1 ${SEQ} (${mb((await readFile(numbers)).length)})`, `seq 1 ${SEQ}; echo DONE-SEQ`, "DONE-SEQ", (await readFile(numbers)).length],
      [`yes | head -c ${FLOOD}`, `yes | head -c ${FLOOD}; echo DONE-YES`, "DONE-YES", FLOOD],
    ]) {
      const cpuBefore = await cpuBelow(driverProcess.pid);
      const { ms, frames } = await timed(command, marker);
      // Less the Control+L and settling after the run, which are short.
      const cpu = (await cpuBelow(driverProcess.pid)) - cpuBefore;
      panelRuns.push({ label, ms, bytes, cpu, frames });
      console.log(
        ms < 0
          ? `terminal: ${label}: timed out after ${FLOOD_LIMIT_MS / 1000} s (under ${(bytes / 1e6 / (FLOOD_LIMIT_MS / 1000)).toFixed(2)} MB/s)`
          : `terminal: ${label}: ${(ms / 1000).toFixed(2)} s, ${rate(bytes, ms).toFixed(1)} MB/s end to end, ${frames} frames (${load()})`,
      );
    }
    // The same bytes through the same emulator build in a bare window, with a terminal of the panel's size.
    const size = await driver.executeScript(`
      const box = document.querySelector(".vantel-terminal-screen").getBoundingClientRect();
      return { width: Math.round(box.width), height: Math.round(box.height), rows: __bench.rows().length };`);
    try {
      const bare = await bareRates(root, env, [mixed, numbers], size.width, size.height);
      console.log(
        `terminal: bare window: a ${size.width} x ${size.height} px terminal of ${bare.rows} rows, ${bare.cols} columns ` +
          `(the panel's has ${size.rows} rows)`,
      );
      for (const [i, run] of bare.runs.entries()) {
        const panel = panelRuns[i];
        const bareRate = rate(panel.bytes, run.ms);
        const panelRate = panel.ms < 0 ? 0 : rate(panel.bytes, panel.ms);
        const ratio = panelRate / bareRate;
        console.log(
          `terminal: ${panel.label}: panel ${panelRate.toFixed(1)} MB/s, bare window ${bareRate.toFixed(1)} MB/s, ` +
            `ratio ${ratio.toFixed(2)} (goal ${RATIO_GOAL}: ${ratio >= RATIO_GOAL ? "met" : "not met"}; ${load()}); ` +
            `frames: panel ${panel.frames}, bare window ${run.frames}`,
        );
        // CPU per megabyte depends less on how loaded the machine is than the rates do.
        if (run.cpu !== undefined && panel.ms >= 0) {
          const mbs = panel.bytes / 1e6;
          console.log(
            `terminal: ${panel.label}: CPU per MB: panel ${(panel.cpu / mbs).toFixed(2)} s (the program, its web ` +
              `processes and the shell), bare window ${(run.cpu / mbs).toFixed(2)} s`,
          );
        }
      }
    } catch (error) {
      console.log(`terminal: bare window: no figures (${error.message})`);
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
        `${mb(memPeak.anon)} at the peak (+${mb(memPeak.anon - memStart.anon)}, goal at most +256 MB), ` +
        `${mb(memEnd.anon)} 3 s after (${memEnd.anon >= memStart.anon ? "+" : "-"}${mb(Math.abs(memEnd.anon - memStart.anon))}, goal within 48 MB)`,
    );
  } finally {
    await driver.quit().catch(() => {});
    driverProcess.kill();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

await main();
