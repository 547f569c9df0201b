#!/usr/bin/env node
// Panels benchmark: the sizes of the Workflow and Browser chunks (the entry
// script's is printed by page_bench.mjs); the Workflow canvas's frame rate while a block is dragged and
// the background panned with 200 blocks added, in headless Chromium; and,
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

/** Frame times in the page while `act` runs: frames per second and the longest frame. */
async function framesDuring(page, act) {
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
  const gaps = frames.slice(1).map((t, i) => t - frames[i]);
  const span = frames.at(-1) - frames[0];
  return { fps: ((frames.length - 1) / span) * 1000, longest: Math.max(...gaps), frames: frames.length };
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
    // Fit everything in view, so all 205 blocks are drawn while things move.
    await page.locator(".react-flow__controls-fitview").click();
    await page.waitForTimeout(400);

    const moves = quick ? 60 : 240;
    const runs = quick ? 1 : 3;
    const drag = [];
    const pan = [];
    for (let run = 0; run < runs; run++) {
      const card = (await page.locator(".react-flow__node", { hasText: "Plan + Route" }).boundingBox());
      const startX = card.x + card.width / 2;
      const startY = card.y + 10;
      drag.push(
        await framesDuring(page, async () => {
          await page.mouse.move(startX, startY);
          await page.mouse.down();
          for (let i = 1; i <= moves; i++) {
            await page.mouse.move(startX + Math.sin(i / 12) * 120, startY + i * 0.5);
            await page.waitForTimeout(8);
          }
          await page.mouse.up();
        }),
      );
      const pane = await page.locator(".react-flow__pane").boundingBox();
      const px = pane.x + 20;
      const py = pane.y + pane.height - 30;
      pan.push(
        await framesDuring(page, async () => {
          await page.mouse.move(px, py);
          await page.mouse.down();
          for (let i = 1; i <= moves; i++) {
            await page.mouse.move(px + Math.sin(i / 15) * 200, py - Math.sin(i / 20) * 60);
            await page.waitForTimeout(8);
          }
          await page.mouse.up();
        }),
      );
    }
    const report = (label, xs) =>
      console.log(
        `workflow ${label} with 205 blocks, headless Chromium: ${median(xs.map((x) => x.fps)).toFixed(1)} frames/s (median of ${xs.length}), ` +
          `longest frame ${Math.max(...xs.map((x) => x.longest)).toFixed(1)} ms, ${xs.reduce((n, x) => n + x.frames, 0)} frames`,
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
