#!/usr/bin/env node
// Palette benchmark.
// 1. Headless Chromium, the built page with a fake bridge holding 500
//    conversations and 50 bookmarks: time from a key press in the search
//    field to the frame that paints the filtered list, over 100 queries.
// 2. The real program (when VANTEL_BIN and DISPLAY are set), its store seeded
//    through the headless harness (VANTEL_BRIDGE, default beside VANTEL_BIN)
//    with 100,000 turns (2,000 in the quick mode): time from the 140 ms mark
//    after the last key press to the frame that paints the content hits.
//    Without a GPU render node (Xvfb in CI) the program turns WebKit's DMABuf
//    renderer off by itself; the line printed first says which renderer ran.
// Usage: node bench/palette_bench.mjs [--quick]   (build the page first)
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { conversationRecord } from "../web/tests/support/records.mjs";
import { ORIGIN, launchChromium, serveDist } from "./lib/page.mjs";
import { startWindow } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../web");
const dist = path.join(web, "dist");
const require = createRequire(path.join(web, "package.json"));

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const summary = (xs) => `median ${pct(xs, 50).toFixed(1)} ms, p95 ${pct(xs, 95).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms (${xs.length} queries)`;

/** Whether the machine has a GPU that WebKit's DMABuf renderer can draw with. */
const hasRenderNode = () => {
  try {
    return readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return false;
  }
};

const WORDS = ["deploy", "kernel", "migration", "latency", "router", "sparkline", "terminal", "bookmark", "variant", "cache", "schema", "palette"];

const conversation = (i) =>
  conversationRecord(`conv_${String(i).padStart(32, "0")}`, {
    title: `${WORDS[i % WORDS.length]} thread ${i}`,
    created_at: 1_700_000_000_000 + i,
    updated_at: 1_700_000_000_000 + i,
    turn_count: i % 40,
  });

function fakeBridge(init) {
  const answers = init.answers;
  Object.defineProperty(window, "__VANTEL_IPC__", {
    value: { invoke: (name) => Promise.resolve(name in answers ? answers[name] : null), listen: () => () => {} },
  });
  if (!localStorage.getItem("__bench_seeded")) {
    localStorage.setItem("__bench_seeded", "1");
    for (const [key, value] of Object.entries(init.storage)) localStorage.setItem(key, value);
    sessionStorage.setItem("vantel.splash.shown", "1");
  }
}

/**
 * Measures, in the page, each typed character from its keydown and from its
 * input event to the frame after the list changed. The driver delivers a
 * press's keydown and its text as two messages, so under load the first
 * figure also holds the driver's own latency; the second is the page's part.
 */
const MEASURE = `
  window.__pressTimes = [];
  window.__inputTimes = [];
  const after = (list) => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => list.push(performance.now() - t0)));
  };
  window.addEventListener("keydown", (event) => {
    if (event.target.closest && event.target.closest(".vantel-palette") && event.key.length === 1) after(window.__pressTimes);
  }, true);
  window.addEventListener("input", (event) => {
    if (event.target.closest && event.target.closest(".vantel-palette")) after(window.__inputTimes);
  }, true);`;

async function filterInChromium() {
  const list = Array.from({ length: 500 }, (_, i) => conversation(i));
  const bookmarks = Array.from({ length: 50 }, (_, i) => ({ id: `bm-${i}`, title: `${WORDS[i % WORDS.length]} docs ${i}`, url: `https://docs${i}.example.org/${WORDS[i % WORDS.length]}`, kind: "site" }));
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
    await serveDist(context, dist);
    await context.addInitScript(fakeBridge, {
      answers: { db_list_conversations: list, db_last_active: list[0].id, db_get_turns: [], db_search: [], "shell.path.home_dir": "/home/op" },
      storage: { "vantel.bookmarks": JSON.stringify({ state: { items: bookmarks }, version: 0 }) },
    });
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/`);
    await page.waitForSelector(".vantel-clist[data-ready='true']");
    await page.evaluate(MEASURE);
    const search = "[aria-label='Search commands']";
    const times = [];
    const inputs = [];
    const queries = Array.from({ length: quick ? 20 : 100 }, (_, i) => (i % 3 === 0 ? WORDS[i % WORDS.length].slice(0, 3) : i % 3 === 1 ? `go to ${"tcwbfm"[i % 6]}` : `${i % 10}`));
    for (const query of queries) {
      await page.keyboard.press("Control+k");
      await page.waitForSelector(search);
      // The dialog's entrance takes 180 ms.
      await page.waitForTimeout(quick ? 250 : 400);
      await page.evaluate(() => {
        window.__pressTimes = [];
        window.__inputTimes = [];
      });
      await page.locator(search).pressSequentially(query);
      await page.waitForFunction((n) => window.__pressTimes.length >= n && window.__inputTimes.length >= n, query.length);
      const { presses, typed } = await page.evaluate(() => ({ presses: window.__pressTimes, typed: window.__inputTimes }));
      times.push(presses[presses.length - 1]);
      inputs.push(typed[typed.length - 1]);
      await page.keyboard.press("Escape");
      await page.waitForSelector(search, { state: "detached" });
    }
    console.log(`palette filter, headless Chromium, 500 conversations + 50 bookmarks, keydown to painted list: ${summary(times)}`);
    console.log(`palette filter, headless Chromium, 500 conversations + 50 bookmarks, text input to painted list: ${summary(inputs)}`);
    // What the same measure gives for a moment that changes nothing, with the
    // palette open: the wait for the next frame and the frame itself.
    await page.keyboard.press("Control+k");
    await page.waitForSelector(search);
    await page.waitForTimeout(400);
    const floor = await page.evaluate(async (count) => {
      const waits = [];
      for (let i = 0; i < count; i += 1) {
        await new Promise((resolve) => setTimeout(resolve, 20 + (i % 7) * 3));
        const t0 = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        waits.push(performance.now() - t0);
      }
      return waits;
    }, quick ? 20 : 100);
    console.log(`palette filter, headless Chromium, same page, a moment that changes nothing to the next painted frame: ${summary(floor).replace(/queries/, "tries")}`);
    await context.close();
  } finally {
    await browser.close();
  }
}

/** Feeds the headless harness one request per line and collects its answers by id. */
async function seedStore(bridge, dataHome, conversations, turnsEach) {
  const child = spawn(bridge, [], { env: { ...process.env, XDG_DATA_HOME: dataHome }, stdio: ["pipe", "pipe", "inherit"] });
  const answers = new Map();
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const msg = JSON.parse(line);
    if (msg.id === undefined) return;
    answers.set(msg.id, msg);
    waiting.get(msg.id)?.(msg);
  });
  let id = 0;
  const send = (cmd, args) => {
    id += 1;
    const mine = id;
    const answered = new Promise((resolve) => {
      if (answers.has(mine)) resolve(answers.get(mine));
      else waiting.set(mine, resolve);
    });
    const ok = child.stdin.write(`${JSON.stringify({ id: mine, cmd, args })}\n`);
    return { answered, ok };
  };
  for (let c = 0; c < conversations; c += 1) {
    const created = await send("db_create_conversation", { title: `${WORDS[c % WORDS.length]} notes ${c}` }).answered;
    if (created.err) throw new Error(`db_create_conversation: ${created.err}`);
    const conversationId = created.ok.id;
    let last;
    for (let t = 0; t < turnsEach; t += 1) {
      const word = WORDS[(c * 7 + t) % WORDS.length];
      const content = `Turn ${t} of ${c}: the ${word} step reads the ${WORDS[(t + 3) % WORDS.length]} log and checks the ${WORDS[(t + 5) % WORDS.length]} output.`;
      const { answered, ok } = send("db_append_turn", { conversationId, role: t % 2 ? "assistant" : "user", content, reasoning: null, metaJson: null });
      last = answered;
      if (!ok) await new Promise((resolve) => child.stdin.once("drain", resolve));
    }
    const answer = await last;
    if (answer.err) throw new Error(`db_append_turn: ${answer.err}`);
  }
  child.stdin.end();
  await new Promise((resolve) => child.once("exit", resolve));
}

// In the real window: the whole query goes into the freshly opened palette's
// search field as one input (as a paste would), and the frame after its hits
// entered the list notes the time.
const TYPE_AND_WATCH = `
  const query = arguments[0];
  const input = document.querySelector("[aria-label='Search commands']");
  const list = document.querySelector(".vantel-palette-list");
  window.__hit = { input: 0, inDom: 0, painted: 0 };
  new MutationObserver((_, observer) => {
    if (!list.querySelector("[data-id^='hit:']")) return;
    observer.disconnect();
    window.__hit.inDom = performance.now();
    requestAnimationFrame(() => setTimeout(() => { window.__hit.painted = performance.now(); }));
  }).observe(list, { childList: true, subtree: true });
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setValue.call(input, query);
  window.__hit.input = performance.now();
  input.dispatchEvent(new Event("input", { bubbles: true }));`;

async function hitsInProgram() {
  const binary = process.env.VANTEL_BIN;
  if (!binary || !process.env.DISPLAY) {
    console.log("palette content hits, real program: skipped (set VANTEL_BIN and DISPLAY, e.g. under Xvfb)");
    return;
  }
  const bridge = process.env.VANTEL_BRIDGE ?? path.join(path.dirname(binary), "vantel-bridge");
  const [conversations, turnsEach] = quick ? [10, 200] : [100, 1000];
  // The store lives in memory-backed storage when there is some: each append commits on its own.
  const base = existsSync("/dev/shm") ? "/dev/shm" : os.tmpdir();
  const root = await mkdtemp(path.join(base, "vantel-palette-bench-"));
  const dataHome = path.join(root, "data");
  await mkdir(path.join(root, "home"), { recursive: true });
  const seedStart = Date.now();
  await seedStore(bridge, dataHome, conversations, turnsEach);
  console.log(`palette content hits: seeded ${conversations * turnsEach} turns in ${((Date.now() - seedStart) / 1000).toFixed(1)} s`);
  const { Key } = require("selenium-webdriver");
  const env = { ...process.env, HOME: path.join(root, "home"), XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: path.join(root, "cache"), XDG_CONFIG_HOME: path.join(root, "config") };
  // The program's own choice, unless the environment already made it.
  const chosen = env.WEBKIT_DISABLE_DMABUF_RENDERER ?? (hasRenderNode() ? "0" : "1");
  const renderer = chosen !== "0" ? "DMABuf renderer off" : "DMABuf renderer";
  console.log(`palette content hits: window with WebKit's ${renderer}${hasRenderNode() ? "" : " (no GPU render node)"}`);
  let session;
  try {
    session = await startWindow(binary, env);
    const { driver } = session;
    await driver.wait(async () => driver.executeScript(`return !!document.querySelector(".vantel-clist[data-ready='true']")`), 30_000);
    const searchMs = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; const t0 = performance.now();
       window.__VANTEL_IPC__.invoke("db_search", { query: "deploy", limit: 12 }).then(() => done(performance.now() - t0), (e) => done(String(e)));`,
    );
    console.log(`palette content hits: one db_search call from the page answers in ${typeof searchMs === "number" ? searchMs.toFixed(1) + " ms" : searchMs}`);
    const frameWaits = [];
    for (let i = 0; i < 10; i += 1) {
      frameWaits.push(await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; const t0 = performance.now(); requestAnimationFrame(() => done(performance.now() - t0));`));
    }
    console.log(`palette content hits: the window's frame callback comes ${summary(frameWaits).replace(/queries/, "tries")} after it is asked for`);
    const figures = [];
    const inDomFigures = [];
    const counts = [];
    // Whole words and pairs that the seeded turns hold: the search matches
    // words (and their stems), not prefixes.
    const queries = quick ? WORDS.slice(0, 4) : [...WORDS, ...WORDS.map((w, i) => `${w} ${WORDS[(i + 2) % WORDS.length]}`)];
    for (const query of queries) {
      await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
      await driver.wait(async () => driver.executeScript(`return !!document.querySelector("[aria-label='Search commands']")`), 30_000);
      await driver.executeScript(TYPE_AND_WATCH, query);
      await driver.wait(async () => driver.executeScript("return window.__hit.painted > 0"), 60_000);
      const { input, inDom, painted } = await driver.executeScript("return window.__hit");
      figures.push(painted - input - 140);
      inDomFigures.push(inDom - input - 140);
      counts.push(await driver.executeScript(`return document.querySelectorAll("[data-id^='hit:']").length`));
      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.wait(async () => driver.executeScript(`return !document.querySelector("[aria-label='Search commands']")`), 30_000);
    }
    console.log(`palette content hits, real program, 140 ms mark to hits in the document: ${summary(inDomFigures)}`);
    console.log(
      `palette content hits, real program, ${conversations * turnsEach} turns, 140 ms mark to painted hits: ${summary(figures)}; hits shown ${Math.min(...counts)} to ${Math.max(...counts)}`,
    );
  } finally {
    await session?.stop();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

await filterInChromium();
await hitsInProgram();
