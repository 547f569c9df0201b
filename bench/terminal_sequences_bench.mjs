#!/usr/bin/env node
// Control sequences against the Terminal panel's emulator, in headless
// Chromium with the built page: every CSI final byte, with and without the
// private prefixes and the intermediates, each with a count of 2^31-1, timed
// from its delivery to the emulator's acknowledgement that it is parsed. A
// sequence that carries out its count one step at a time would take minutes
// here; the panel clamps those it knows. Prints the slowest sequences and
// fails when one takes a second or more. The quick run takes the plain
// finals only.
// Then floods of the sequences that cost the most for their bytes, each
// bounded by the visible screen, against plain text of as many bytes: the
// cost of a byte of each against a byte of plain lines. Last, lines of one
// character and a repeat of 2^31-1 against plain lines as wide; fails when
// they cost more than LINES_LIMIT times the plain lines.
// Usage: node bench/terminal_sequences_bench.mjs [--quick]   (build the page first)
import { ORIGIN, launchChromium, serveDist } from "./lib/page.mjs";

const quick = process.argv.includes("--quick");
const COUNT = 2 ** 31 - 1;
const LIMIT_MS = 1000;
const PREFIXES = quick ? [""] : ["", "?", ">", "="];
const INTERMEDIATES = quick ? [""] : ["", " ", "!", '"', "#", "$", "'", "*"];
/** Bytes of each flood. */
const FLOOD_BYTES = quick ? 16 * 1024 : 128 * 1024;
/** Lines of one character and a repeat, and of plain text as wide. */
const REPEAT_LINES = quick ? 1000 : 3000;
const LINES_LIMIT = 5;

/**
 * Sequences whose work is largest for their bytes: each fills, moves or
 * clears up to a whole screen. The cursor goes home first where the work
 * depends on where it is.
 */
const FLOODS = [
  { name: "a character and a repeat of 2^31-1 per line", unit: `A\x1b[${COUNT}b\r\n` },
  { name: "a repeat of 2^31-1 from the screen's top", unit: `\x1b[HA\x1b[${COUNT}b` },
  { name: "insert lines, 2^31-1", unit: `\x1b[H\x1b[${COUNT}L` },
  { name: "delete lines, 2^31-1", unit: `\x1b[H\x1b[${COUNT}M` },
  { name: "scroll up, 2^31-1", unit: `\x1b[${COUNT}S` },
  { name: "scroll down, 2^31-1", unit: `\x1b[${COUNT}T` },
  { name: "insert columns, 2^31-1", unit: `\x1b[H\x1b[${COUNT}'}` },
  { name: "delete columns, 2^31-1", unit: `\x1b[H\x1b[${COUNT}'~` },
  { name: "tab forward, 2^31-1", unit: `\r\x1b[${COUNT}I` },
  { name: "erase the screen", unit: "\x1b[2J" },
  { name: "fill the screen with E", unit: "\x1b#8" },
  { name: "switch to the other screen and back", unit: "\x1b[?1049h\x1b[?1049l" },
  { name: "full reset", unit: "\x1bc" },
];

function fakeBridge() {
  const envelope = (state) => JSON.stringify({ state, version: 0 });
  localStorage.setItem("vantel.tabs", envelope({ active: "terminal", showInternal: false }));
  localStorage.setItem("vantel.panels", envelope({ panels: [{ id: "terminal-1", type: "terminal", focused: true }] }));
  sessionStorage.setItem("vantel.splash.shown", "1");
  const listeners = new Map();
  window.__acked = 0;
  window.__emit = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  const answer = (name, args) => {
    if (name === "pty_ack") window.__acked += args.count;
    if (name === "pty_resize") window.__size = { rows: args.rows, cols: args.cols };
    if (name === "db_list_conversations") return [];
    return null;
  };
  Object.defineProperty(window, "__VANTEL_IPC__", {
    value: {
      invoke: (name, args) => Promise.resolve(answer(name, args ?? {})),
      listen: (event, handler) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event).add(handler);
        return () => listeners.get(event)?.delete(handler);
      },
    },
  });
}

/** Milliseconds from handing `data` to the panel to the emulator's acknowledgement of all of it. */
function parseTime(page, data) {
  return page.evaluate(
    (data) =>
      new Promise((resolve) => {
        const target = window.__acked + data.length;
        const start = performance.now();
        window.__emit("pty://data", data);
        const check = () => (window.__acked >= target ? resolve(performance.now() - start) : setTimeout(check, 1));
        check();
      }),
    data,
  );
}

async function run() {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    await serveDist(context);
    await context.addInitScript(fakeBridge);
    const page = await context.newPage();
    await page.goto(`${ORIGIN}/`);
    await page.waitForSelector(".vantel-terminal .xterm");
    await page.waitForFunction(() => document.querySelector(".vantel-terminal-status")?.textContent === "connected");

    const times = [];
    for (const prefix of PREFIXES)
      for (const intermediate of INTERMEDIATES)
        for (let final = 0x40; final <= 0x7e; final++) {
          const sequence = `\x1b[${prefix}${COUNT}${intermediate}${String.fromCharCode(final)}`;
          // A fresh screen with lines to move and a character to repeat.
          await parseTime(page, "\x1bc" + "text\r\n".repeat(10) + "x");
          times.push({ sequence, ms: await parseTime(page, sequence) });
        }
    times.sort((a, b) => b.ms - a.ms);
    const shown = (s) => JSON.stringify(s.replace("\x1b", "ESC"));
    console.log(`terminal sequences: ${times.length} CSI sequences with a count of 2^31-1`);
    console.log(`terminal sequences: slowest ${times.slice(0, 5).map((t) => `${shown(t.sequence)} ${t.ms.toFixed(1)} ms`).join(", ")}`);
    const median = times[Math.floor(times.length / 2)].ms;
    console.log(`terminal sequences: median ${median.toFixed(1)} ms from delivery to parsed`);
    const slow = times.filter((t) => t.ms >= LIMIT_MS);
    if (slow.length) {
      console.error(`terminal sequences: ${slow.length} took a second or more: ${slow.map((t) => shown(t.sequence)).join(", ")}`);
      process.exitCode = 1;
    }

    const { rows, cols } = await page.evaluate(() => window.__size);
    const fresh = () => parseTime(page, "\x1bc" + "text\r\n".repeat(10) + "x");
    const plainLine = `${"p".repeat(cols)}\r\n`;
    const repeated = (unit, bytes) => unit.repeat(Math.max(1, Math.round(bytes / unit.length)));
    await fresh();
    const plain = repeated(plainLine, FLOOD_BYTES);
    const plainNs = ((await parseTime(page, plain)) * 1e6) / plain.length;
    console.log(`terminal floods: ${rows} x ${cols} screen; plain lines ${plainNs.toFixed(0)} ns a byte over ${plain.length} bytes`);
    const floods = [];
    for (const { name, unit } of FLOODS) {
      await fresh();
      const data = repeated(unit, FLOOD_BYTES);
      const ns = ((await parseTime(page, data)) * 1e6) / data.length;
      floods.push({ name, ns, bytes: data.length });
    }
    floods.sort((a, b) => b.ns - a.ns);
    for (const { name, ns, bytes } of floods) {
      console.log(`terminal floods: ${name}: ${ns.toFixed(0)} ns a byte over ${bytes} bytes, ${(ns / plainNs).toFixed(1)} times plain text`);
    }

    await fresh();
    const repeatMs = await parseTime(page, `A\x1b[${COUNT}b\r\n`.repeat(REPEAT_LINES));
    await fresh();
    const linesMs = await parseTime(page, plainLine.repeat(REPEAT_LINES));
    console.log(
      `terminal floods: ${REPEAT_LINES} lines of a character and a repeat of 2^31-1 ${repeatMs.toFixed(0)} ms, ` +
        `${REPEAT_LINES} plain lines of ${cols} characters ${linesMs.toFixed(0)} ms (${(repeatMs / linesMs).toFixed(1)} times)`,
    );
    if (repeatMs > LINES_LIMIT * linesMs) {
      console.error(`terminal floods: the repeated lines cost more than ${LINES_LIMIT} times the plain lines`);
      process.exitCode = 1;
    }
    await context.close();
  } finally {
    await browser.close();
  }
}

await run();
