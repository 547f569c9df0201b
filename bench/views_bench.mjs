#!/usr/bin/env node
// Full-page views benchmark in headless Chromium with a fake bridge, on the
// built page (web/dist) with 1,000 conversations, 200 tools and 100 models:
//   - time from a rail click to the view painted, per view;
//   - time from a keystroke in the Tools search and the Routing filter to the
//     list painted;
//   - renders of the open Tools and Memory views while a run streams 1,000
//     answer deltas per second, counted from React's commits, and the renders
//     that their own data then causes.
// Figures are printed, never asserted.
// Usage: node bench/views_bench.mjs [--quick]   (build the page first)
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { conversationRecord } from "../web/tests/support/records.mjs";
import { ORIGIN, serveDist } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
// --only=paint, --only=keys or --only=renders runs one group of figures.
const only = process.argv.find((arg) => arg.startsWith("--only="))?.slice("--only=".length) ?? null;
const wanted = (group) => only === null || only === group;
const runs = quick ? 3 : 15;
const streamSeconds = quick ? 2 : 5;
const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../web");
const dist = path.join(web, "dist");
const require = createRequire(path.join(web, "package.json"));
const { chromium } = require("playwright-core");
const VIEWS = ["model", "tools", "memory", "datasets", "routing", "settings"];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const summary = (xs) => `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)} (${xs.length} runs)`;

const DAY = 86_400_000;
const now = Date.now();
const conversations = Array.from({ length: 1000 }, (_, i) =>
  conversationRecord(`conv_${i}`, {
    title: `Conversation ${i}`,
    pinned: i % 50 === 0,
    created_at: now - (i + 1) * DAY,
    updated_at: now - i * 60_000,
    turn_count: i % 40,
    preview: `Preview of conversation ${i}`,
  }),
);
const riskyNames = ["read_file", "write_file", "execute_shell", "browse_url", "git_status", "git_push"];
const tools = Array.from({ length: 200 }, (_, i) => ({
  name: i < riskyNames.length ? riskyNames[i] : `tool_${String(i).padStart(3, "0")}`,
  doc: `Does task number ${i} with care; reads ${i % 7} inputs.`,
}));
const TIERS = ["router", "supreme", "reasoning", "balanced", "fast", "creative", "local", "", "experimental"];
const models = Array.from({ length: 100 }, (_, i) => ({
  name: `model-${i}`,
  tier: TIERS[i % TIERS.length],
  provider: i % 2 ? "local" : "hosted",
  description: `Model ${i} of the chain, tuned for lane ${i % 5}.`,
  kind: i % 3 ? "chat" : "tool",
}));

const answers = {
  "shell.path.home_dir": { value: "/home/op" },
  "shell.path.app_data_dir": { value: "/home/op/.local/share/com.draxe.vantel" },
  db_list_conversations: { value: conversations },
  db_last_active: { value: "conv_0" },
  db_get_turns: { value: [] },
  db_search: { value: [] },
  ostrel_introspect: { value: { tools, models, source: "/home/op/Projects/ostrel-kestrane" } },
  ostrel_chat: { value: null },
  get_engine_url: { value: "ws://127.0.0.1:9400" },
  read_console_token: { value: "" },
};

// Runs in the page before its script: the fake bridge, and a stand-in for
// React's developer-tools hook that counts, per commit, the components that
// rendered inside the full-page view: below the element that holds it. (The
// view's code is often loaded before its first mount, so its component is not
// always behind a lazy wrapper and cannot be found by one.)
function install(table) {
  const listeners = new Map();
  const ipc = {
    invoke: (name) => {
      const answer = table[name];
      if (answer && "error" in answer) return Promise.reject(answer.error);
      return Promise.resolve(answer ? answer.value : null);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return () => listeners.get(event).delete(handler);
    },
  };
  Object.defineProperty(window, "__VANTEL_IPC__", { value: ipc });
  window.__emit = (event, payload) => listeners.get(event)?.forEach((handler) => handler(payload));
  sessionStorage.setItem("vantel.splash.shown", "1");

  const FUNCTION_TAGS = new Set([0, 1, 11, 14, 15]);
  const counts = { commits: 0, viewCommits: 0, viewRenders: 0 };
  window.__renders = counts;
  const visit = (next, inside, rendered) => {
    const prev = next.alternate;
    const isView = next.tag === 5 && next.stateNode instanceof Element && next.stateNode.classList.contains("vantel-workspace-view");
    const within = inside || isView;
    if (within && FUNCTION_TAGS.has(next.tag) && (prev === null || (next.flags & 1) === 1)) rendered.n += 1;
    // A subtree that bailed out keeps its children: nothing below rendered.
    if (prev !== null && next.child === prev.child) return;
    for (let child = next.child; child; child = child.sibling) visit(child, within, rendered);
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    checkDCE() {},
    onScheduleFiberRoot() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    onCommitFiberRoot(_id, root) {
      counts.commits += 1;
      const rendered = { n: 0 };
      visit(root.current, false, rendered);
      if (rendered.n) {
        counts.viewCommits += 1;
        counts.viewRenders += rendered.n;
      }
    },
  };
}

async function open(browser) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await serveDist(context, dist);
  await context.addInitScript(install, answers);
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/`);
  await page.waitForSelector(".vantel-rail");
  await page.waitForFunction(() => document.querySelectorAll(".vantel-crow").length > 0 || performance.now() > 5000);
  return { context, page };
}

// A click on a rail tab, then frames until the view's title is there and one
// more: the frame that paints it.
function clickToPaint(tab) {
  return new Promise((resolve) => {
    const button = document.querySelector(`.vantel-rail-btn[data-tab="${tab}"]`);
    const start = performance.now();
    button.click();
    const check = () => {
      if (tab === "conversation") {
        if (document.querySelector(".vantel-workspace-stage:not([hidden])")) requestAnimationFrame(() => resolve(performance.now() - start));
        else requestAnimationFrame(check);
        return;
      }
      const title = document.querySelector(".vantel-tab .vantel-tab-title");
      const ready = title && document.querySelector(".vantel-tab") && title.closest(".vantel-workspace-view");
      const body = tab === "tools" ? document.querySelector(".vantel-catalogue-card") : tab === "routing" ? document.querySelector(".vantel-routing-table") : true;
      if (ready && body) requestAnimationFrame(() => resolve(performance.now() - start));
      else requestAnimationFrame(check);
    };
    check();
  });
}

async function paints(browser) {
  const { context, page } = await open(browser);
  try {
    // The first visit of each view loads its code and, for the catalogue views, the introspection.
    for (const tab of VIEWS) {
      const first = await page.evaluate(clickToPaint, tab);
      console.log(`views: first visit of ${tab}, rail click to painted: ${first.toFixed(1)} ms`);
      await page.evaluate(clickToPaint, "conversation");
    }
    for (const tab of VIEWS) {
      const times = [];
      for (let i = 0; i < runs; i++) {
        await page.locator('.vantel-rail-btn[data-tab="conversation"]').click();
        await page.waitForTimeout(30);
        times.push(await page.evaluate(clickToPaint, tab));
      }
      console.log(`views: ${tab}, rail click to painted: ${summary(times)}`);
    }
    // The shell's own share: from a view back to the panels, which shows no view at all.
    const back = [];
    for (let i = 0; i < runs; i++) {
      await page.evaluate(clickToPaint, "memory");
      await page.waitForTimeout(30);
      back.push(await page.evaluate(clickToPaint, "conversation"));
    }
    console.log(`views: for comparison, rail click from a view back to the Conversation panels painted: ${summary(back)}`);
  } finally {
    await context.close();
  }
}

// A key press in a view's field, to the frame after the page handled its
// input: React renders the list in the same task, so that frame paints it.
function armKeystroke() {
  window.__keystroke = new Promise((resolve) => {
    let start = 0;
    const onKey = () => {
      start = performance.now();
      document.removeEventListener("keydown", onKey, true);
    };
    const onInput = () => {
      document.removeEventListener("input", onInput);
      requestAnimationFrame(() => resolve(performance.now() - start));
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("input", onInput);
  });
}

async function keystrokes(browser, tab, field, text) {
  const { context, page } = await open(browser);
  try {
    await page.evaluate(clickToPaint, tab);
    await page.locator(field).click();
    const times = [];
    for (let round = 0; round < Math.max(1, Math.floor(runs / 3)); round++) {
      for (const key of [...text.split(""), ...text.split("").map(() => "Backspace")]) {
        await page.evaluate(armKeystroke);
        await page.keyboard.press(key);
        times.push(await page.evaluate(() => window.__keystroke));
        await page.waitForTimeout(20);
      }
    }
    console.log(`views: ${tab} keystroke to list painted (typing "${text}" and deleting it): ${summary(times)}`);
  } finally {
    await context.close();
  }
}

// Streams answer deltas at 1,000 per second while a view is open, then sends
// one event of the view's own data.
async function rendersWhileStreaming(browser, tab, own) {
  const { context, page } = await open(browser);
  try {
    await page.evaluate(clickToPaint, tab);
    await page.waitForTimeout(800);
    const result = await page.evaluate(
      async ([seconds, ownEvent]) => {
        const counts = window.__renders;
        window.__emit("vrem://event", { type: "session.start", seq: 0 });
        await new Promise((done) => setTimeout(done, 100));
        const before = { ...counts };
        const start = performance.now();
        let sent = 0;
        while (performance.now() - start < seconds * 1000) {
          const due = Math.floor(performance.now() - start) - sent;
          for (let i = 0; i < due; i++) window.__emit("vrem://event", { type: "answer.delta", seq: ++sent, text_chunk: `w${sent} ` });
          await new Promise((done) => setTimeout(done, 4));
        }
        const streamedFor = performance.now() - start;
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const streamed = { commits: counts.commits - before.commits, viewCommits: counts.viewCommits - before.viewCommits, viewRenders: counts.viewRenders - before.viewRenders };
        const mid = { ...counts };
        window.__emit("vrem://event", { seq: sent + 1, ...ownEvent });
        await new Promise((done) => setTimeout(done, 300));
        return { sent, elapsed: streamedFor, streamed, own: { viewCommits: counts.viewCommits - mid.viewCommits, viewRenders: counts.viewRenders - mid.viewRenders } };
      },
      [streamSeconds, own],
    );
    const rate = (result.sent / (result.elapsed / 1000)).toFixed(0);
    console.log(
      `views: ${tab} open while ${result.sent} answer deltas streamed (~${rate}/s): ${result.streamed.commits} page commits, ` +
        `${result.streamed.viewCommits} of them rendered the view (${result.streamed.viewRenders} component renders); ` +
        `then one ${own.type}: ${result.own.viewCommits} commit(s) rendered the view (${result.own.viewRenders} component renders)`,
    );
  } finally {
    await context.close();
  }
}

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
});
try {
  if (wanted("paint")) await paints(browser);
  if (wanted("keys")) {
    await keystrokes(browser, "tools", ".vantel-search-field input", "file");
    await keystrokes(browser, "routing", ".vantel-search-field input", "model-1");
  }
  if (wanted("renders")) {
    await rendersWhileStreaming(browser, "tools", { type: "tool.invoke", tool_id: "t-1", name: "read_file", args: { path: "a" } });
    await rendersWhileStreaming(browser, "memory", { type: "memory.touch", action: "read", memory_id: "m-1" });
  }
} finally {
  await browser.close();
}
