import { Terminal } from "@xterm/xterm";
import { describe, expect, test } from "vitest";
import { CLAMPED_SEQUENCES, clampCounts, repeatCount, type ScreenSize } from "./clamp";

const SIZE: ScreenSize = { rows: 10, cols: 20, scrollback: 50 };
const HUGE = 2 ** 31 - 1;

/**
 * Numbered lines past the screen's height, a scroll region, a tab stop
 * cleared and one set off the usual grid, and the cursor inside the region
 * on a printed character.
 */
const SETUP =
  Array.from({ length: 14 }, (_, i) => `line ${i}`).join("\r\n") + "\x1b[3;8r\x1b[1;9H\x1b[g\x1b[1;12H\x1bH\x1b[5;4H" + "x";

function emulator(clamped: boolean) {
  const terminal = new Terminal({ rows: SIZE.rows, cols: SIZE.cols, scrollback: SIZE.scrollback, allowProposedApi: true });
  if (clamped) clampCounts(terminal);
  return terminal;
}

const written = (terminal: Terminal, data: string) => new Promise<void>((resolve) => terminal.write(data, resolve));

/** Every line of the buffer, scroll-back included, and where the cursor is. */
function state(terminal: Terminal) {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
  return { lines, baseY: buffer.baseY, x: buffer.cursorX, y: buffer.cursorY };
}

/** A count the unclamped emulator carries out quickly with the same effect as `HUGE`. */
function sameEffect(final: string): number {
  if (final === "I" || final === "Z") return SIZE.cols + 7;
  if (final !== "b") return SIZE.rows + 7;
  const cells = (SIZE.rows + SIZE.scrollback) * SIZE.cols;
  return cells + 3 * SIZE.cols + ((HUGE - cells) % SIZE.cols);
}

describe("clamped sequences", () => {
  test.each(CLAMPED_SEQUENCES.map((sequence) => ({ ...sequence, final: sequence.id.final })))(
    "$name with a count of 2^31-1 does what the largest useful count does",
    async ({ final }) => {
      const clamped = emulator(true);
      const reference = emulator(false);
      await written(clamped, `${SETUP}\x1b[${HUGE}${final}`);
      await written(reference, `${SETUP}\x1b[${sameEffect(final)}${final}`);
      expect(state(clamped)).toEqual(state(reference));
      clamped.dispose();
      reference.dispose();
    },
  );

  test.each(CLAMPED_SEQUENCES.map((sequence) => ({ ...sequence, final: sequence.id.final })))(
    "$name with a small or default count is left alone",
    async ({ final }) => {
      for (const count of ["", "0", "3"]) {
        const clamped = emulator(true);
        const reference = emulator(false);
        await written(clamped, `${SETUP}\x1b[${count}${final}after`);
        await written(reference, `${SETUP}\x1b[${count}${final}after`);
        expect(state(clamped)).toEqual(state(reference));
        clamped.dispose();
        reference.dispose();
      }
    },
  );
});

describe("repeatCount", () => {
  test.each([
    { count: 1, clamped: 1 },
    { count: 1200, clamped: 1200 },
    { count: 1201, clamped: 1201 },
    { count: 1200 + 20, clamped: 1200 },
    { count: 1200 + 45, clamped: 1205 },
    { count: HUGE, clamped: 1200 + ((HUGE - 1200) % 20) },
  ])("$count repeats on a 10 by 20 screen with 50 lines of scroll-back: $clamped", ({ count, clamped }) => {
    expect(repeatCount(count, SIZE)).toBe(clamped);
  });
});
