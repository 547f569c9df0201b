#!/usr/bin/env node
// Code panel benchmark: the size of the panels' chunks (raw, gzip, brotli; the
// entry script's is printed by page_bench.mjs), the time from a click on a 1 MB source file to the
// editor showing it, and the typing latency (key press to the next painted
// frame after the editor changed) in a 10,000-line file, in headless Chromium
// with a fake bridge. Usage: node bench/code_panel_bench.mjs [--quick]
// (build the page first).
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import zlib from "node:zlib";
import { dist, launchChromium, ORIGIN, serveDist } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const opens = quick ? 3 : 10;
const keys = quick ? 40 : 200;

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const sorted = (xs) => [...xs].sort((a, b) => a - b);
const pick = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * q))];
const summary = (xs) =>
  `median ${pick(xs, 0.5).toFixed(1)} ms, p99 ${pick(xs, 0.99).toFixed(1)}, max ${Math.max(...xs).toFixed(1)} (${xs.length} samples)`;

async function sizes() {
  const assets = path.join(dist, "assets");
  const names = (await readdir(assets)).filter((name) => name.endsWith(".js"));
  const wanted = [
    ["code chunk", names.find((n) => n.startsWith("CodeTab-"))],
    ["terminal chunk", names.find((n) => n.startsWith("TerminalTab-"))],
  ];
  for (const [label, file] of wanted) {
    if (!file) throw new Error(`no ${label} in dist/assets: run npm run build`);
    const bytes = await readFile(path.join(assets, file));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    console.log(`${label} ${file}: ${kb(bytes.length)} raw, ${kb(gzip)} gzip, ${kb(brotli)} brotli`);
  }
}

// About 1 MB of TypeScript, and a 10,000-line file.
const line = (i) => `export function handler${i}(input: Record<string, number>): number { return (input.a ?? 0) + ${i}; }`;
const big = Array.from({ length: Math.ceil(1_000_000 / line(5000).length) }, (_, i) => line(i)).join("\n");
const tenThousand = Array.from({ length: 10_000 }, (_, i) => line(i)).join("\n");

function fakeBridge(files) {
  const envelope = (state) => JSON.stringify({ state, version: 0 });
  localStorage.setItem("vantel.tabs", envelope({ active: "code", showInternal: false }));
  localStorage.setItem("vantel.panels", envelope({ panels: [{ id: "code-1", type: "code", focused: true }] }));
  localStorage.setItem("vantel.preferences", envelope({ variantOverride: null, codeRoot: "Projects", systemPrompt: "" }));
  sessionStorage.setItem("vantel.splash.shown", "1");
  const answer = (name, args) => {
    switch (name) {
      case "shell.fs.read_dir":
        return Object.keys(files).map((n) => ({ name: n, isDirectory: false, isFile: true }));
      case "shell.fs.stat":
        return { isDirectory: false, isFile: true, size: files[args.path.split("/").pop()].length };
      case "shell.fs.read_text_file":
        return files[args.path.split("/").pop()];
      case "db_list_conversations":
        return [];
      default:
        return null;
    }
  };
  Object.defineProperty(window, "__VANTEL_IPC__", {
    value: { invoke: (name, args) => Promise.resolve(answer(name, args ?? {})), listen: () => () => {} },
  });
}

async function typingLatency(page, name, firstLine) {
  await page.locator(".vantel-code-entry", { hasText: name }).click();
  await page.waitForFunction((first) => document.querySelector(".vantel-code-editor .cm-line")?.textContent?.startsWith(first), firstLine);
  await page.locator(".vantel-code-editor .cm-content").click();
  await page.keyboard.press("Control+End");
  await page.evaluate(() => {
    const w = window;
    w.__typing = [];
    const content = document.querySelector(".vantel-code-editor .cm-content");
    if (!w.__keyWatch) window.addEventListener("keydown", () => (w.__pressed = performance.now()), true);
    w.__keyWatch = true;
    w.__mutations?.disconnect();
    w.__mutations = new MutationObserver(() => {
      if (!w.__pressed) return;
      const at = w.__pressed;
      w.__pressed = 0;
      requestAnimationFrame(() => setTimeout(() => w.__typing.push(performance.now() - at)));
    });
    w.__mutations.observe(content, { subtree: true, childList: true, characterData: true });
  });
  for (let i = 0; i < keys; i++) {
    await page.keyboard.press(i % 10 === 9 ? "Enter" : "a");
    await page.waitForTimeout(10);
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => window.__typing);
}

async function run() {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await serveDist(context);
    await context.addInitScript(fakeBridge, { "big.ts": big, "ten-thousand.ts": tenThousand, "small.ts": "const a = 1;\n" });
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/`);
    await page.waitForSelector(".vantel-code-entry");

    const openTimes = [];
    for (let i = 0; i < opens + 1; i++) {
      await page.locator(".vantel-code-entry", { hasText: "small.ts" }).click();
      await page.waitForSelector(".vantel-code-editor .cm-line");
      const ms = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const button = [...document.querySelectorAll(".vantel-code-entry")].find((b) => b.textContent.includes("big.ts"));
            const start = performance.now();
            const check = () => {
              const first = document.querySelector(".vantel-code-editor .cm-line");
              if (first && first.textContent.startsWith("export function handler0(")) {
                // The frame that shows it.
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
              } else requestAnimationFrame(check);
            };
            button.click();
            requestAnimationFrame(check);
          }),
      );
      if (i > 0) openTimes.push(ms);
    }
    console.log(`code: open a ${kb(big.length)} file and show it: ${summary(openTimes)}`);

    // Discarding the edits of one file before opening the next.
    page.on("dialog", (dialog) => void dialog.accept());
    const small = await typingLatency(page, "small.ts", "const a = 1;");
    console.log(`code: typing latency in a one-line file (key to painted frame): ${summary(small)}`);
    const typing = await typingLatency(page, "ten-thousand.ts", "export function handler0(");
    console.log(`code: typing latency in a 10,000-line file (key to painted frame): ${summary(typing)}`);
    await context.close();
  } finally {
    await browser.close();
  }
}

await sizes();
await run();
