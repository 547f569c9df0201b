#!/usr/bin/env node
// Page benchmark: sizes of the built entry script and style sheet (raw, gzip,
// brotli as the program packs them) and of the chunks the page fetches while
// idle after its first screen; the time from navigation to the shell's first
// paint and to the arrival of the Markdown chunk in headless Chromium and,
// when VANTEL_BIN and a display are there, the first paint in the real
// program through WebKitWebDriver. The one place the quick benchmarks print
// the entry script's size.
// Usage: node bench/page_bench.mjs [--quick]   (build the page first)
import { readFile, readdir, stat } from "node:fs/promises";
import path from "node:path";
import zlib from "node:zlib";
import { ORIGIN, dist, launchChromium, serveDist, startProgramDriver } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const runs = quick ? 3 : 15;
const MARK = "vantel:shell-painted";
// What the first screen leaves out and the page fetches once it is idle.
const IDLE_CHUNKS = ["MarkdownRenderer", "ResizableLayout", "CommandPalette", "ShortcutHelp", "FilePicker"];

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const summary = (xs) =>
  xs.length === 0
    ? "no runs"
    : `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)} (${xs.length} runs)`;

async function sizes() {
  const html = await readFile(path.join(dist, "index.html"), "utf8");
  const script = /<script type="module"[^>]*src="\.\/([^"]+)"/.exec(html)?.[1];
  const sheet = /<link rel="stylesheet"[^>]*href="\.\/([^"]+)"/.exec(html)?.[1];
  if (!script || !sheet) throw new Error("dist/index.html names no entry script or style sheet");
  const assets = await readdir(path.join(dist, "assets"));
  const chunk = (name) => {
    const file = assets.find((file) => file.startsWith(`${name}-`) && file.endsWith(".js"));
    if (!file) throw new Error(`dist/assets has no ${name} chunk: run npm run build`);
    return `assets/${file}`;
  };
  const files = [
    ["entry script", script],
    ["style sheet", sheet],
    ...IDLE_CHUNKS.map((name) => [`idle chunk ${name}`, chunk(name)]),
  ];
  for (const [label, file] of files) {
    const bytes = await readFile(path.join(dist, file));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const brotli = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    console.log(`page ${label} ${file}: ${kb(bytes.length)} raw, ${kb(gzip)} gzip, ${kb(brotli)} brotli`);
  }
  let total = 0;
  let count = 0;
  const walk = async (dir) => {
    for (const entry of await readdir(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) await walk(full);
      else {
        total += (await stat(full)).size;
        count += 1;
      }
    }
  };
  await walk(dist);
  console.log(`page asset set: ${count} files, ${kb(total)} raw`);
}


async function chromiumPaint() {
  const browser = await launchChromium();
  const shell = [];
  const fcp = [];
  const markdown = [];
  try {
    for (let i = 0; i < runs + 1; i++) {
      const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
      await serveDist(context);
      await context.addInitScript(() => {
        const noop = () => Promise.resolve(null);
        Object.defineProperty(window, "__VANTEL_IPC__", { value: { invoke: noop, listen: () => () => {} } });
      });
      const page = await context.newPage();
      await page.goto(`${ORIGIN}/`);
      // The paint entry can be queued a moment after the shell's mark.
      const times = await page.waitForFunction(
        (mark) => {
          const shellMark = performance.getEntriesByName(mark)[0];
          const paint = performance.getEntriesByName("first-contentful-paint")[0];
          const markdown = performance.getEntriesByType("resource").find((e) => e.name.includes("/MarkdownRenderer-"));
          return shellMark && paint && markdown && { shell: shellMark.startTime, fcp: paint.startTime, markdown: markdown.responseEnd };
        },
        MARK,
      );
      const { shell: s, fcp: f, markdown: m } = await times.jsonValue();
      // The first run warms the browser's caches of its own code; it is not counted.
      if (i > 0) {
        shell.push(s);
        fcp.push(f);
        markdown.push(m);
      }
      await context.close();
    }
  } finally {
    await browser.close();
  }
  console.log(`page first paint, headless Chromium (shell frame painted): ${summary(shell)}`);
  console.log(`page first contentful paint, headless Chromium: ${summary(fcp)}`);
  console.log(`page Markdown chunk fetched while idle, headless Chromium (since navigation): ${summary(markdown)}`);
}

async function programPaint() {
  const binary = process.env.VANTEL_BIN;
  if (!binary || !process.env.DISPLAY) {
    console.log("page first paint, real program: skipped (set VANTEL_BIN and DISPLAY, e.g. under Xvfb)");
    return;
  }
  const shell = [];
  const count = quick ? 1 : 5;
  for (let i = 0; i < count; i++) {
    const { driver, stop } = await startProgramDriver(binary, "vantel-page-bench-");
    try {
      const start = Date.now();
      let value = null;
      while (value === null && Date.now() - start < 20_000) {
        value = await driver.executeScript(`const m = performance.getEntriesByName(arguments[0])[0]; return m ? m.startTime : null;`, MARK);
        if (value === null) await new Promise((r) => setTimeout(r, 50));
      }
      if (value === null) throw new Error("the shell never painted in the real program");
      shell.push(value);
    } finally {
      await stop();
    }
  }
  console.log(`page first paint, real program under ${process.env.DISPLAY} (shell frame painted): ${summary(shell)}`);
}

await sizes();
await chromiumPaint();
await programPaint();
