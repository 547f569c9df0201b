#!/usr/bin/env node
// HUD benchmark: during a stream of 1,000 answer deltas per second (with a
// telemetry tick every 200 ms and a new agent hint every 500 ms), how often
// the telemetry HUD and the aurora commit a render, against how often the
// fields they show changed. Headless Chromium, React's profiling build, the
// real engine subscription fed through a fake bridge.
// Usage: node bench/hud_bench.mjs [--quick]
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ORIGIN, launchChromium, serveDist } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const seconds = quick ? 2 : 10;
const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../web");
const require = createRequire(path.join(web, "package.json"));

async function buildPage() {
  const { build, loadConfigFromFile, mergeConfig } = await import(require.resolve("vite"));
  const loaded = await loadConfigFromFile({ command: "build", mode: "production" }, path.join(web, "vite.config.ts"), web, "error");
  const base = loaded?.config ?? {};
  const root = path.join(web, "tests/page/hud/bench");
  const outDir = path.join(root, "dist");
  const before = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build(
      mergeConfig(base, {
        root,
        configFile: false,
        logLevel: "error",
        publicDir: path.join(web, "public"),
        resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] },
        build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
      }),
    );
  } finally {
    if (before === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = before;
  }
  return outDir;
}

function fakeBridge() {
  const listeners = new Map();
  Object.defineProperty(window, "__VANTEL_IPC__", {
    value: {
      invoke: () => Promise.resolve(null),
      listen(event, handler) {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(handler);
        return () => listeners.get(event).delete(handler);
      },
    },
  });
  window.__emit = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
}

const dist = await buildPage();
const browser = await launchChromium();
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 400 } });
  await serveDist(context, dist);
  await context.addInitScript(fakeBridge);
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/`);
  await page.waitForSelector(".vantel-hud");
  await page.waitForTimeout(300);
  const result = await page.evaluate(async (seconds) => {
    const { renders, chat } = window.__hudBench;
    const hudFields = ["tokensPerSec", "ttftMs", "costUsd", "status", "agentStatus", "tpsHistory", "variant", "swapToast", "cachePulses"];
    const auroraKey = (s) => `${s.status}|${s.tools.some((t) => t.status === "running")}|${s.errors.length}`;
    let hudChanges = 0;
    let auroraChanges = 0;
    const stop = chat.subscribe((state, previous) => {
      if (hudFields.some((field) => state[field] !== previous[field])) hudChanges += 1;
      if (auroraKey(state) !== auroraKey(previous)) auroraChanges += 1;
    });
    const before = { ...renders };
    let deltas = 0;
    let seq = 0;
    window.__emit("vrem://event", { type: "session.start", variant: "fast-7b" });
    const start = performance.now();
    let nextTick = 200;
    let nextHint = 500;
    // Ten deltas every 10 ms, each push its own call as the native side's are.
    while (performance.now() - start < seconds * 1000) {
      const elapsed = performance.now() - start;
      const due = Math.floor(elapsed);
      while (deltas < due) {
        window.__emit("vrem://event", { type: "answer.delta", seq: seq++, text_chunk: "tok " });
        deltas += 1;
      }
      if (elapsed >= nextTick) {
        window.__emit("vrem://event", { type: "telemetry.tick", tokens_per_sec: 40 + (nextTick % 1000) / 25, ttft_ms: 120, cost_usd: nextTick / 1e6 });
        nextTick += 200;
      }
      if (elapsed >= nextHint) {
        window.__emit("vrem://event", { type: "agent.status", label: `step ${nextHint / 500}` });
        nextHint += 500;
      }
      await new Promise((done) => setTimeout(done, 10));
    }
    const elapsed = performance.now() - start;
    window.__emit("vrem://event", { type: "session.end" });
    window.__emit("vrem://eof", null);
    await new Promise((done) => setTimeout(done, 300));
    stop();
    return {
      deltas,
      elapsed,
      hudRenders: renders.hud - before.hud,
      auroraRenders: renders.aurora - before.aurora,
      hudChanges,
      auroraChanges,
    };
  }, seconds);
  const rate = (result.deltas / (result.elapsed / 1000)).toFixed(0);
  console.log(`hud: ${result.deltas} answer deltas over ${(result.elapsed / 1000).toFixed(1)} s (${rate}/s)`);
  console.log(
    `hud: ${result.hudRenders} HUD renders for ${result.hudChanges} changes of its fields (${(result.hudRenders / Math.max(1, result.hudChanges)).toFixed(2)} per change, ${(result.hudRenders / result.deltas).toFixed(4)} per delta)`,
  );
  console.log(
    `hud: ${result.auroraRenders} aurora renders for ${result.auroraChanges} changes of its state inputs (${(result.auroraRenders / result.deltas).toFixed(4)} per delta)`,
  );
  await context.close();
} finally {
  await browser.close();
}
