#!/usr/bin/env node
// Big store and memory creep benchmark of the real program under
// WebKitWebDriver (display in DISPLAY, program in VANTEL_BIN or build/):
//   - the program started on an empty store and on seeded stores: PSS of the
//     program and of its web processes once the page has settled, and the time
//     from the shell's first paint to the conversation list painted and to the
//     newest turns of the active conversation painted;
//   - memory creep: runs of a stand-in engine (reasoning, one tool card, answer
//     deltas) sent through the window's composer; PSS and the page's DOM after
//     the first runs and after all of them. The page's heap over the same runs
//     is measured in headless Chromium with a bridge that answers alike, as
//     the web view offers the page no measure of its own heap.
// Figures are printed, never asserted.
// Usage: node bench/big_store_bench.mjs [--quick]   (build first: ./scripts/build.sh)
//   full:  empty store, 1,000,000 turns in 2,000 conversations (500-turn
//          active one), 100,000 turns in 2,000 conversations (2,000-turn active
//          one); 500 runs of 200 answer deltas.
//   quick: empty store, 5,000 turns in 300 conversations (1,000-turn active
//          one); 12 runs.
//   --stores DIR keeps the seeded stores in DIR and starts from copies of them
//          on later runs (seeding a million turns takes minutes).
import { execFile } from "node:child_process";
import { chmod, copyFile, mkdir, mkdtemp, rm, stat, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { conversationRecord } from "../web/tests/support/records.mjs";
import { ORIGIN, launchChromium, memoryBelow, require, serveDist, startWindow } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..");
const binary = process.env.VANTEL_BIN ?? path.join(root, "build", "draxe-vantel");
const seeder = path.join(root, "build", "bench", "store_bench");
const SETTLE_MS = quick ? 1000 : 3000;
const RUNS = quick ? 12 : 500;
const FIRST_RUNS = quick ? 4 : 50;
const DELTAS = 200;
const IDENTIFIER = "com.draxe.vantel";
const SHELL_MARK = "vantel:shell-painted";

const stores = quick
  ? [{ label: "5k", turns: 5_000, conversations: 300, long: 1000 }]
  : [
      { label: "1M", turns: 1_000_000, conversations: 2000, long: 500 },
      { label: "100k", turns: 100_000, conversations: 2000, long: 2000 },
    ];

const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- process memory -------------------------------------------------------

/** PSS of the program below the driver and of its processes, by kind. */
async function programPss(driverPid) {
  const memory = await memoryBelow(driverPid);
  return Object.fromEntries(Object.entries(memory).map(([kind, figures]) => [kind, figures.pss]));
}

/** Settles, then takes the median of three samples of each figure. */
async function settledPss(driverPid) {
  await sleep(SETTLE_MS);
  const samples = [];
  for (let i = 0; i < 3; i++) {
    samples.push(await programPss(driverPid));
    await sleep(300);
  }
  const mid = (key) => samples.map((s) => s[key]).sort((a, b) => a - b)[1];
  return { main: mid("main"), web: mid("web"), network: mid("network"), other: mid("other"), total: mid("total") };
}

const pssLine = (p) => `total ${mb(p.total)} (program ${mb(p.main)}, web ${mb(p.web)}, network ${mb(p.network)}${p.other ? `, other ${mb(p.other)}` : ""})`;

// --- the program ------------------------------------------------------------

async function makeRoot(prefix) {
  const dir = await mkdtemp(path.join(os.tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: path.join(dir, "home"),
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_CACHE_HOME: path.join(dir, "cache"),
    XDG_CONFIG_HOME: path.join(dir, "config"),
    NO_AT_BRIDGE: "1",
  };
  await mkdir(path.join(env.HOME, "Projects"), { recursive: true });
  await mkdir(path.join(env.XDG_DATA_HOME, IDENTIFIER), { recursive: true });
  return { dir, env, store: path.join(env.XDG_DATA_HOME, IDENTIFIER) };
}

// --only=stores, --only=creep or --only=<store label> (1M, 100k, 5k) runs a part.
const only = process.argv.find((arg) => arg.startsWith("--only="))?.slice("--only=".length) ?? null;
const storesArg = process.argv.find((arg) => arg.startsWith("--stores="))?.slice("--stores=".length) ?? null;

/** Seeds `folder`/vantel.db, or copies the one kept under --stores. */
async function seed(folder, { turns, conversations, long }) {
  const started = Date.now();
  const args = ["--turns", String(turns), "--conversations", String(conversations), "--long", String(long)];
  const kept = storesArg && path.join(path.resolve(storesArg), `${turns}-${conversations}-${long}`);
  if (kept && (await stat(path.join(kept, "vantel.db")).catch(() => null))) {
    await copyFile(path.join(kept, "vantel.db"), path.join(folder, "vantel.db"));
    return { kept: true, seconds: (Date.now() - started) / 1000 };
  }
  if (kept) await mkdir(kept, { recursive: true });
  await promisify(execFile)(seeder, ["--seed-only", kept ?? folder, ...args], { maxBuffer: 1 << 20 });
  if (kept) await copyFile(path.join(kept, "vantel.db"), path.join(folder, "vantel.db"));
  return { kept: false, seconds: (Date.now() - started) / 1000 };
}

// In the page, from the moment WebDriver hands it over: each frame, looks for
// the hydrated list with rows and the newest turns in the chat, and answers
// when each was first seen painted (the frame after it showed up), on the
// page's clock. "early" says it was already there when the watch began.
const WATCH = `
const done = arguments[arguments.length - 1];
const wantTurns = arguments[0];
const out = { early: {}, shell: performance.getEntriesByName(${JSON.stringify(SHELL_MARK)})[0]?.startTime ?? null };
const seen = () => ({
  list: !!document.querySelector('.vantel-clist[data-ready="true"] .vantel-crow'),
  turns: !!document.querySelector('[data-panel-type="ai"] article[data-turn-id]'),
});
const first = seen();
out.early.list = first.list;
out.early.turns = first.turns;
const began = performance.now();
const frame = () => {
  const now = seen();
  const at = performance.now();
  requestAnimationFrame(() => {
    if (now.list && out.list === undefined) out.list = at;
    if (now.turns && out.turns === undefined) out.turns = at;
    if (out.shell === null) out.shell = performance.getEntriesByName(${JSON.stringify(SHELL_MARK)})[0]?.startTime ?? null;
    if ((out.list !== undefined && (!wantTurns || out.turns !== undefined)) || performance.now() - began > 60000) {
      out.turnsShown = document.querySelectorAll('[data-panel-type="ai"] article[data-turn-id]').length;
      out.rows = document.querySelectorAll(".vantel-crow").length;
      out.nodes = document.getElementsByTagName("*").length;
      out.marks = performance.getEntriesByType("mark").map((m) => [m.name, m.startTime]);
      done(out);
    } else frame();
  });
};
frame();
`;

async function openProgram(env) {
  const session = await startWindow(binary, env);
  await session.driver.manage().setTimeouts({ script: 120_000 });
  return session;
}

async function startOn(label, env, wantTurns) {
  const session = await openProgram(env);
  const seen = await session.driver.executeAsyncScript(WATCH, wantTurns);
  const pss = await settledPss(session.driverProcess.pid);
  const since = (at) => (at === undefined || seen.shell === null ? "n/a" : `${(at - seen.shell).toFixed(0)} ms`);
  const mark = (name) => seen.marks.find(([n]) => n === name)?.[1];
  console.log(`bigstore: ${label}: PSS ${pssLine(pss)}`);
  console.log(
    `bigstore: ${label}: first paint at ${seen.shell?.toFixed(0) ?? "n/a"} ms; list painted ${since(seen.list)} after it${seen.early.list ? " (already there when watched)" : ""}` +
      (mark("vantel:list-painted") !== undefined ? ` (its own mark: ${since(mark("vantel:list-painted"))})` : "") +
      (wantTurns ? `; newest turns painted ${since(seen.turns)} after it${seen.early.turns ? " (already there when watched)" : ""}` : "") +
      (mark("vantel:turns-painted") !== undefined ? ` (its own mark: ${since(mark("vantel:turns-painted"))})` : ""),
  );
  console.log(`bigstore: ${label}: ${seen.rows} list rows and ${seen.turnsShown} turns in the DOM, ${seen.nodes} elements`);
  return { session, pss };
}

// --- the stand-in engine ----------------------------------------------------

function engineSteps() {
  const steps = [{ type: "ready", model: "stand-in" }];
  for (let i = 0; i < 20; i++) steps.push({ type: "reasoning", delta: `step ${i} of the thought; ` });
  steps.push({ type: "tool", name: "read_file", args: { path: "notes.txt" }, result: "one\ntwo\nthree", duration_ms: 12 });
  for (let i = 0; i < DELTAS; i++) steps.push({ type: "token", delta: `word${i} ` });
  steps.push({ type: "done", tokens: DELTAS, elapsed_ms: 300, ttft_ms: 40 });
  return steps;
}

async function writeEngine(file) {
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(
    file,
    `#!/usr/bin/python3
import json, sys
sys.stdin.readline()
STEPS = json.loads(${JSON.stringify(JSON.stringify(engineSteps()))})
for step in STEPS:
    sys.stdout.write(json.dumps(step) + "\\n")
    sys.stdout.flush()
`,
  );
  await chmod(file, 0o755);
}

// Waits until the run is over and its answer is stored: no stop button, and
// the newest turn is an assistant turn with a stored id other than `before`.
const RUN_DONE = `
const done = arguments[arguments.length - 1];
const before = arguments[0];
const began = performance.now();
const check = () => {
  const panel = document.querySelector('[data-panel-type="ai"]');
  const turns = panel ? panel.querySelectorAll("article[data-turn-id]") : [];
  const last = turns[turns.length - 1];
  const id = last?.getAttribute("data-turn-id") ?? null;
  if (panel && !panel.querySelector(".vantel-composer-stop") && last?.getAttribute("data-role") === "assistant" && id.startsWith("turn_") && id !== before) done(id);
  else if (performance.now() - began > 30000) done(null);
  else setTimeout(check, 20);
};
check();
`;

async function creepInWindow() {
  const { dir, env } = await makeRoot("vantel-creep-");
  const engine = path.join(dir, "bin", "ostrel");
  await writeEngine(engine);
  env.OSTREL_BIN = engine;
  const session = await openProgram(env);
  try {
    const { driver } = session;
    const { Key } = require("selenium-webdriver");
    await driver.executeAsyncScript(WATCH, false);
    const figures = [];
    const take = async (runs) => {
      const pss = await settledPss(session.driverProcess.pid);
      const nodes = await driver.executeScript(`return document.getElementsByTagName("*").length`);
      figures.push({ runs, pss, nodes });
      console.log(`bigstore: creep in the window after ${runs} runs: PSS ${pssLine(pss)}, ${nodes} elements`);
    };
    let last = null;
    const started = Date.now();
    for (let run = 1; run <= RUNS; run++) {
      const input = await driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
      await input.sendKeys(`q${run}`, Key.ENTER);
      const id = await driver.executeAsyncScript(RUN_DONE, last);
      if (id === null) throw new Error(`run ${run} did not end`);
      last = id;
      if (run === FIRST_RUNS || run === RUNS) await take(run);
    }
    const [a, b] = [figures[0], figures[figures.length - 1]];
    console.log(
      `bigstore: creep in the window: ${RUNS} runs in ${((Date.now() - started) / 1000).toFixed(1)} s; PSS after ${b.runs} minus after ${a.runs}: ` +
        `total ${mb(b.pss.total - a.pss.total)} (program ${mb(b.pss.main - a.pss.main)}, web ${mb(b.pss.web - a.pss.web)}); elements ${b.nodes - a.nodes}`,
    );
  } finally {
    await session.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

// --- the page's heap over the same runs, in headless Chromium --------------

// Runs in the page before its script: a bridge with a small store in memory,
// holding the one conversation given, and an engine that answers every chat
// with the stand-in's events.
function installBridge({ deltas, conversation }) {
  const listeners = new Map();
  const emit = (event, payload) => listeners.get(event)?.forEach((handler) => handler(payload));
  let seq = 0;
  let n = 0;
  const hex = () => (n++).toString(16).padStart(32, "0");
  const turns = [];
  const run = async () => {
    const send = (event) => emit("vrem://event", { seq: seq++, ...event });
    send({ type: "session.start", variant: "stand-in" });
    send({ type: "thinking.begin" });
    for (let i = 0; i < 20; i++) send({ type: "thinking.delta", text_chunk: `step ${i} of the thought; ` });
    send({ type: "thinking.end" });
    send({ type: "tool.invoke", tool_id: `t-${seq}`, name: "read_file", args: { path: "notes.txt" } });
    send({ type: "tool.result", tool_id: `t-${seq - 1}`, status: "ok", result: "one\ntwo\nthree", duration_ms: 12 });
    for (let i = 0; i < deltas; i++) {
      send({ type: "answer.delta", text_chunk: `word${i} ` });
      if (i % 20 === 19) await new Promise((r) => setTimeout(r, 0));
    }
    send({ type: "telemetry.tick", tokens_per_sec: 30, ttft_ms: 40, cost_usd: 0 });
    send({ type: "session.end" });
    emit("vrem://eof", null);
  };
  const table = {
    "shell.path.home_dir": () => "/home/op",
    "shell.path.app_data_dir": () => "/home/op/.local/share/com.draxe.vantel",
    db_list_conversations: () => [{ ...conversation }],
    db_last_active: () => conversation.id,
    db_get_turns: () => turns.slice(),
    db_search: () => [],
    db_rename_conversation: (args) => ((conversation.title = args.title), null),
    db_append_turn: (args) => {
      const turn = {
        id: `turn_${hex()}`, conversation_id: args.conversationId, position: turns.length, role: args.role, content: args.content,
        reasoning: args.reasoning ?? null, ts: Date.now(), meta_json: args.metaJson ?? null,
      };
      turns.push(turn);
      conversation.turn_count = turns.length;
      conversation.preview = turn.content;
      return turn;
    },
    ostrel_chat: () => {
      setTimeout(run, 0);
      return null;
    },
    get_engine_url: () => "ws://127.0.0.1:9400",
    read_console_token: () => "",
  };
  const ipc = {
    invoke: (name, args) => Promise.resolve(table[name] ? table[name](args ?? {}) : null),
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
  };
  Object.defineProperty(window, "__VANTEL_IPC__", { value: ipc });
  sessionStorage.setItem("vantel.splash.shown", "1");
}

async function creepInChromium() {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await serveDist(context);
    const now = Date.now();
    const conversation = conversationRecord(`conv_${"a".repeat(32)}`, { title: "Creep", created_at: now, updated_at: now });
    await context.addInitScript(installBridge, { deltas: DELTAS, conversation });
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/`);
    await page.waitForSelector('[data-panel-type="ai"] .vantel-composer-input');
    const cdp = await context.newCDPSession(page);
    const heap = async () => {
      await page.waitForTimeout(300);
      await cdp.send("HeapProfiler.collectGarbage");
      await cdp.send("HeapProfiler.collectGarbage");
      return (await cdp.send("Runtime.getHeapUsage")).usedSize;
    };
    const input = page.locator('[data-panel-type="ai"] .vantel-composer-input');
    const figures = [];
    let last = null;
    for (let run = 1; run <= RUNS; run++) {
      await input.fill(`Question ${run}: what is in notes.txt?`);
      await input.press("Enter");
      last = await page.evaluate(`new Promise((resolve) => {${RUN_DONE.replace("arguments[arguments.length - 1]", "resolve").replace("arguments[0]", JSON.stringify(last))}})`);
      if (last === null) throw new Error(`run ${run} did not end in Chromium`);
      if (run === FIRST_RUNS || run === RUNS) {
        const used = await heap();
        figures.push({ run, used });
        console.log(`bigstore: page heap in Chromium after ${run} runs: ${mb(used)}`);
      }
    }
    const [a, b] = [figures[0], figures[figures.length - 1]];
    console.log(`bigstore: page heap in Chromium after ${b.run} minus after ${a.run} runs: ${mb(b.used - a.used)}`);
  } finally {
    await browser.close();
  }
}

// --- main -------------------------------------------------------------------

if (!process.env.DISPLAY) {
  console.log("bigstore: skipped: no DISPLAY for the real window");
  process.exit(0);
}
console.log(`bigstore: ${quick ? "quick" : "full"} run, load average ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);

const wantStores = only === null || only === "stores" || stores.some((s) => s.label === only);
const empty = wantStores ? await makeRoot("vantel-bigstore-") : null;
if (empty) try {
  const { session, pss } = await startOn("empty store", empty.env, false);
  await session.stop();
  const base = pss;
  for (const store of stores.filter((s) => only === null || only === "stores" || s.label === only)) {
    const place = await makeRoot("vantel-bigstore-");
    try {
      const seeded = await seed(place.store, store);
      console.log(
        `bigstore: store of ${store.turns} turns in ${store.conversations} conversations, active one of ${store.long} turns, ${seeded.kept ? "copied from --stores" : "seeded"} in ${seeded.seconds.toFixed(1)} s`,
      );
      const label = `${store.label} store`;
      const started = await startOn(label, place.env, true);
      await started.session.stop();
      console.log(`bigstore: ${label}: PSS minus the empty store's: total ${mb(started.pss.total - base.total)} (program ${mb(started.pss.main - base.main)}, web ${mb(started.pss.web - base.web)})`);
    } finally {
      await rm(place.dir, { recursive: true, force: true });
    }
  }
} finally {
  await rm(empty.dir, { recursive: true, force: true });
}
if (only === null || only === "creep") {
  await creepInWindow();
  await creepInChromium();
}
console.log(`bigstore: load average at the end ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
