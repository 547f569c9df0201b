#!/usr/bin/env node
// Panels benchmark: the sizes of the Workflow and Browser chunks (the entry
// script's is printed by page_bench.mjs); the Workflow canvas's frame rate while a block is dragged and
// the background panned with 200 blocks added, in headless Chromium (a run
// whose block or view did not move stops with an error); and,
// when VANTEL_BIN and a display are there, the Browser's hand-off time from
// the click on "Open in window" to the window's first load of a loopback page.
// Usage: node bench/panels_bench.mjs [--quick]   (build the page first)
import { readdir, readFile } from "node:fs/promises";
import { createServer as createHttpServer } from "node:http";
import path from "node:path";
import zlib from "node:zlib";
import { ORIGIN, dist, launchChromium, serveDist, startProgramDriver } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function sizes() {
  const assets = await readdir(path.join(dist, "assets"));
  const groups = [
    ["Workflow chunk", (name) => /^WorkflowTab-.*\.js$/.test(name)],
    ["Workflow style sheet", (name) => /^WorkflowTab-.*\.css$/.test(name)],
    ["Browser chunk", (name) => /^BrowserTab-.*\.js$/.test(name)],
    ["Browser style sheet", (name) => /^BrowserTab-.*\.css$/.test(name)],
  ];
  for (const [label, test] of groups) {
    const file = assets.find(test);
    if (!file) {
      console.log(`${label}: not found in dist/assets`);
      continue;
    }
    const bytes = await readFile(path.join(dist, "assets", file));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    console.log(`${label} ${file}: ${kb(bytes.length)} raw, ${kb(gzip)} gzip, ${kb(brotli)} brotli`);
  }
}

/**
 * Frame times in the page while `act` runs: frames per second, the longest
 * frame, and the CPU time of the page's main thread per frame, which a busy
 * machine inflates far less than the frame times.
 */
async function framesDuring(page, act) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const threadTime = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value;
  const cpuBefore = await threadTime();
  await page.evaluate(() => {
    const w = window;
    w.__frames = [];
    w.__recording = true;
    const tick = (t) => {
      w.__frames.push(t);
      if (w.__recording) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await act();
  const frames = await page.evaluate(() => {
    window.__recording = false;
    return window.__frames;
  });
  const cpu = ((await threadTime()) - cpuBefore) * 1000;
  await cdp.detach();
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  const span = frames.at(-1) - frames[0];
  return { fps: ((frames.length - 1) / span) * 1000, longest: Math.max(...gaps), frames: frames.length, cpuPerFrame: cpu / frames.length };
}

async function workflowFrames() {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await serveDist(context);
    await context.addInitScript(() => {
      const answer = (name) => Promise.resolve(name === "db_list_conversations" ? [] : null);
      Object.defineProperty(window, "__VANTEL_IPC__", { value: { invoke: answer, listen: () => () => {} } });
      sessionStorage.setItem("vantel.splash.shown", "1");
      localStorage.setItem("vantel.tabs", JSON.stringify({ state: { active: "workflow", showInternal: false }, version: 0 }));
      localStorage.setItem("vantel.panels", JSON.stringify({ state: { panels: [{ id: "workflow-bench", type: "workflow", focused: true }] }, version: 0 }));
    });
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/`);
    await page.waitForSelector(".react-flow__node");
    await page.evaluate(() => {
      const add = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Add block");
      for (let i = 0; i < 200; i++) add.click();
    });
    await page.waitForFunction(() => document.querySelectorAll(".react-flow__node").length === 205);
    // Fit the blocks into view: the fit stops at the lowest zoom, where the
    // 205 blocks are still taller than the view, so as many as can be are
    // drawn while things move.
    await page.locator(".react-flow__controls-fitview").click();
    await page.waitForTimeout(400);

    // The dragged block is the one nearest the middle of the canvas: at the
    // lowest zoom the 205 blocks are taller than the view, and the starting
    // graph's blocks lie above it.
    const dragged = await page.evaluate(() => {
      const pane = document.querySelector(".react-flow__pane").getBoundingClientRect();
      const cx = pane.left + pane.width / 2;
      const cy = pane.top + pane.height / 2;
      let best = null;
      for (const el of document.querySelectorAll(".react-flow__node")) {
        const r = el.getBoundingClientRect();
        const d = Math.hypot(r.left + r.width / 2 - cx, r.top + r.height / 2 - cy);
        if (!best || d < best.d) best = { d, id: el.getAttribute("data-id") };
      }
      return best.id;
    });
    const block = page.locator(`.react-flow__node[data-id="${dragged}"]`);
    // What moved, so a run whose pointer missed the block or the background
    // says so instead of timing a still page.
    const blockAt = () => block.evaluate((el) => el.style.transform);
    const viewAt = () => page.$eval(".react-flow__viewport", (el) => el.style.transform);
    const moved = async (what, read, act) => {
      const before = await read();
      const result = await act();
      if ((await read()) === before) throw new Error(`the ${what} did not move: the benchmark's pointer missed it`);
      return result;
    };

    const moves = quick ? 60 : 240;
    const runs = quick ? 1 : 3;
    const drag = [];
    const pan = [];
    for (let run = 0; run < runs; run++) {
      const card = await block.boundingBox();
      const startX = card.x + card.width / 2;
      const startY = card.y + 10;
      drag.push(
        await moved("block", blockAt, () => framesDuring(page, async () => {
          await page.mouse.move(startX, startY);
          await page.mouse.down();
          for (let i = 1; i <= moves; i++) {
            await page.mouse.move(startX + Math.sin(i / 12) * 120, startY + i * 0.5);
            await page.waitForTimeout(8);
          }
          await page.mouse.up();
        })),
      );
      // The empty background left of the blocks, clear of the zoom controls
      // in the bottom left corner and the minimap in the bottom right.
      const pane = await page.locator(".react-flow__pane").boundingBox();
      const px = pane.x + 120;
      const py = pane.y + pane.height / 2;
      pan.push(
        await moved("view", viewAt, () => framesDuring(page, async () => {
          await page.mouse.move(px, py);
          await page.mouse.down();
          for (let i = 1; i <= moves; i++) {
            await page.mouse.move(px + Math.sin(i / 15) * 200, py - Math.sin(i / 20) * 60);
            await page.waitForTimeout(8);
          }
          await page.mouse.up();
        })),
      );
    }
    const report = (label, xs) =>
      console.log(
        `workflow ${label} with 205 blocks, headless Chromium: ${median(xs.map((x) => x.fps)).toFixed(1)} frames/s (median of ${xs.length}), ` +
          `longest frame ${Math.max(...xs.map((x) => x.longest)).toFixed(1)} ms, ${xs.reduce((n, x) => n + x.frames, 0)} frames, ` +
          `main thread ${median(xs.map((x) => x.cpuPerFrame)).toFixed(1)} ms CPU per frame`,
      );
    report("block drag", drag);
    report("background pan", pan);
  } finally {
    await browser.close();
  }
}

async function browserHandoff() {
  const binary = process.env.VANTEL_BIN;
  if (!binary || !process.env.DISPLAY) {
    console.log("browser hand-off, real program: skipped (set VANTEL_BIN and DISPLAY, e.g. under Xvfb)");
    return;
  }
  const loads = new Map();
  const server = createHttpServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/loaded") {
      loads.get(url.searchParams.get("n"))?.(performance.now());
      res.end("ok");
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(`<!doctype html><title>bench</title><script>addEventListener("load", () => fetch("/loaded?n=" + location.pathname.slice(1)));</script>`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const { driver, stop } = await startProgramDriver(binary, "vantel-panels-bench-");
  const times = [];
  // A load that never comes ends the run with the reason instead of hanging it.
  const within = (promise, what) =>
    Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`no ${what} within 30 s`)), 30_000))]);
  try {
    // The page writes its stores while it starts: entries put in before it
    // has settled (its conversation list is hydrated) can be overwritten, and
    // the Browser would then open its start page instead of the loopback one.
    await driver.wait(async () => driver.executeScript("return localStorage.getItem('vantel.conversations') !== null"), 30_000);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const runs = quick ? 3 : 10;
    for (let n = 0; n <= runs; n++) {
      const panels = { state: { panels: [{ id: `browser-bench-${n}`, type: "browser", focused: true, payload: { url: `${base}/${n}` } }] }, version: 0 };
      const first = new Promise((resolve) => loads.set(String(n), resolve));
      await driver.executeScript(
        `localStorage.setItem("vantel.tabs", arguments[0]); localStorage.setItem("vantel.panels", arguments[1]);`,
        JSON.stringify({ state: { active: "browser", showInternal: false }, version: 0 }),
        JSON.stringify(panels),
      );
      await driver.get("vantel://app/index.html");
      // The mount's own hand-off comes first; the timed one is the operator's click.
      await within(first, `first load of round ${n}`);
      await driver.wait(async () => driver.executeScript(`return document.querySelector(".vantel-browser")?.dataset.handoff === "opened"`), 10_000);
      const again = new Promise((resolve) => loads.set(String(n), resolve));
      const start = performance.now();
      await driver.executeScript(`[...document.querySelectorAll(".vantel-browser-action")].find((b) => b.textContent === "Open in window").click();`);
      const loaded = await within(again, `load after the click in round ${n}`);
      // The first round warms the program's web processes; it is not counted.
      if (n > 0) times.push(loaded - start);
    }
  } finally {
    await stop();
    server.close();
  }
  console.log(
    `browser hand-off, real program (click to the window's first load): median ${median(times).toFixed(1)} ms, ` +
      `min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)} (${times.length} runs)`,
  );
}

await sizes();
await workflowFrames();
await browserHandoff();
