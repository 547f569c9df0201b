import { Terminal } from "@xterm/xterm";
import { describe, expect, test } from "vitest";
import { CLAMPED_SEQUENCES, clampCounts, repeatCount, type ScreenSize } from "./clamp";

const ROWS = 10;
const COLS = 20;
const HUGE = 2 ** 31 - 1;

/**
 * Numbered lines past the screen's height, a scroll region, a tab stop
 * cleared and one set off the usual grid, and the cursor inside the region
 * on a printed character: column 4 of row 4 (from 0).
 */
const SETUP =
  Array.from({ length: 14 }, (_, i) => `line ${i}`).join("\r\n") + "\x1b[3;8r\x1b[1;9H\x1b[g\x1b[1;12H\x1bH\x1b[5;4H" + "x";
/** The cells from the cursor after SETUP to the screen's end. */
const LEFT_AFTER_SETUP = (ROWS - 1 - 4) * COLS + (COLS - 4);

interface Emulator {
  terminal: Terminal;
  /** The counts larger than the whole screen that reached the emulator's own handlers, which then did nothing. */
  refused: string[];
}

/**
 * An emulator, clamped or not, behind a guard that stops any count larger
 * than the screen's cells before the emulator's own handler carries it out
 * (the guard is registered first, so it runs after the clamp). A lost clamp
 * then shows as a refused count at once instead of holding the test for
 * minutes.
 */
function emulator(clamped: boolean): Emulator {
  const terminal = new Terminal({ rows: ROWS, cols: COLS, scrollback: 50, allowProposedApi: true });
  const refused: string[] = [];
  for (const { id } of CLAMPED_SEQUENCES) {
    terminal.parser.registerCsiHandler(id, (params) => {
      const count = typeof params[0] === "number" ? params[0] : 0;
      if (count <= ROWS * COLS) return false;
      refused.push(`${id.final} ${count}`);
      return true;
    });
  }
  if (clamped) clampCounts(terminal);
  return { terminal, refused };
}

const written = (terminal: Terminal, data: string) => new Promise<void>((resolve) => terminal.write(data, resolve));

/** Every line of the buffer, scroll-back included, and where the cursor is. */
function state(terminal: Terminal) {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
  return { lines, baseY: buffer.baseY, x: buffer.cursorX, y: buffer.cursorY };
}

/** The largest count the screen after SETUP can show, which the unclamped emulator carries out quickly. */
function largestUseful(final: string): number {
  if (final === "I" || final === "Z") return COLS;
  if (final === "b") return LEFT_AFTER_SETUP;
  return ROWS;
}

const SEQUENCES = CLAMPED_SEQUENCES.map((sequence) => ({ ...sequence, final: sequence.id.final }));

/** Writes the same output to a clamped emulator and to an unclamped one given `reference` instead, and compares them. */
async function compare(output: string, reference: string) {
  const clamped = emulator(true);
  const plain = emulator(false);
  await written(clamped.terminal, output);
  await written(plain.terminal, reference);
  expect(clamped.refused).toEqual([]);
  expect(plain.refused).toEqual([]);
  expect(state(clamped.terminal)).toEqual(state(plain.terminal));
  clamped.terminal.dispose();
  plain.terminal.dispose();
}

describe("clamped sequences", () => {
  test.each(SEQUENCES)("$name with a count of 2^31-1 does what the largest count the screen shows does", async ({ final }) => {
    await compare(`${SETUP}\x1b[${HUGE}${final}after`, `${SETUP}\x1b[${largestUseful(final)}${final}after`);
  });

  test.each(SEQUENCES)("$name with a small, default or largest useful count is left alone", async ({ final }) => {
    for (const count of ["", "0", "3", String(largestUseful(final))]) {
      await compare(`${SETUP}\x1b[${count}${final}after`, `${SETUP}\x1b[${count}${final}after`);
    }
  });

  test("3,000 lines of one character and a repeat of 2^31-1 show as 3,000 full lines", async () => {
    const lines = 3000;
    await compare(`A\x1b[${HUGE}b\r\n`.repeat(lines), `${"A".repeat(COLS)}\r\n`.repeat(lines));
  });

  test("a repeat that runs past the screen's end stops there, and a repeat at its very end still wraps once", async () => {
    await compare(`${SETUP}\x1b[${LEFT_AFTER_SETUP + 1}b`, `${SETUP}\x1b[${LEFT_AFTER_SETUP}b`);
    const fill = `\x1b[${ROWS};1H${"y".repeat(COLS)}`;
    await compare(`${fill}\x1b[${HUGE}b`, `${fill}y`);
  });
});

describe("repeatCount", () => {
  const screen = (cursorX: number, cursorY: number): ScreenSize => ({ rows: ROWS, cols: COLS, cursorX, cursorY });
  test.each([
    { count: 1, cursor: [1, 0], clamped: 1 },
    { count: 150, cursor: [1, 0], clamped: 150 },
    { count: 199, cursor: [1, 0], clamped: 199 },
    { count: 200, cursor: [1, 0], clamped: 199 },
    { count: HUGE, cursor: [1, 0], clamped: 199 },
    { count: HUGE, cursor: [4, 4], clamped: LEFT_AFTER_SETUP },
    { count: HUGE, cursor: [1, 9], clamped: 19 },
    { count: 5, cursor: [19, 9], clamped: 1 },
    { count: HUGE, cursor: [20, 9], clamped: 1 },
    { count: HUGE, cursor: [20, 8], clamped: 20 },
  ])("$count repeats with the cursor at $cursor on a 10 by 20 screen: $clamped", ({ count, cursor: [x, y], clamped }) => {
    expect(repeatCount(count, screen(x, y))).toBe(clamped);
  });
});
