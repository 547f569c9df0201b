// Counts of control sequences the emulator would carry out one step at a
// time, clamped to what the visible screen can show. Insert and delete lines,
// scroll up and down, tab forward and back and repeat the last character each
// loop over their count, so a program that prints one of them with a count
// near 2^31 would hold the page's one thread for many minutes: the whole
// console, the chat included, would stop answering. Each is bounded by the
// screen: lines by its height, tabs by its width, and a repeat by the cells
// left from the cursor to the screen's end, as other terminals bound it (a
// repeat past them would only push lines into the scroll-back, a screen's
// work for every few bytes of output). A count within that bound is left as
// it is, so the sequence does exactly what it always did.
import type { IDisposable, IFunctionIdentifier, Terminal } from "@xterm/xterm";

/** The visible screen as a clamp needs it: its size and where the cursor is on it. */
export interface ScreenSize {
  rows: number;
  cols: number;
  /** The cursor's column, from 0; the width itself while a character written in the last column waits to wrap. */
  cursorX: number;
  /** The cursor's row on the screen, from 0. */
  cursorY: number;
}

export interface ClampedSequence {
  id: IFunctionIdentifier;
  name: string;
  /** The count carried out in place of `count` on a screen of `size`: `count` itself while the screen can show it. */
  clamp(count: number, size: ScreenSize): number;
}

/** Moving or scrolling lines by more than the screen holds is the same as by the screen's height. */
const screenLines = (count: number, { rows }: ScreenSize) => Math.min(count, rows);

/** A line has at most one tab stop per column, and a tab stops at the line's edge. */
const lineColumns = (count: number, { cols }: ScreenSize) => Math.min(count, cols);

/**
 * A repeat fills at most the cells from the cursor to the screen's end (a
 * wide character takes two cells a time, so twice that at most); at the end
 * of the last row, where nothing is left, one character still wraps onto a
 * new line, as a single repeat always does.
 */
export function repeatCount(count: number, { rows, cols, cursorX, cursorY }: ScreenSize): number {
  const left = (rows - 1 - cursorY) * cols + (cols - Math.min(cursorX, cols));
  return Math.min(count, Math.max(1, left));
}

/**
 * Every sequence whose cost grows with its count. The table over every final
 * byte (with and without the private prefixes and intermediates) in
 * bench/terminal_sequences_bench.mjs found no others: the cursor moves,
 * erases and character inserts and deletes already stop at the screen's edge.
 * The same benchmark prints what a byte of each of these, and of the other
 * sequences that do a screen's work, costs against a byte of plain text.
 */
export const CLAMPED_SEQUENCES: readonly ClampedSequence[] = [
  { id: { final: "I" }, name: "tab forward", clamp: lineColumns },
  { id: { final: "L" }, name: "insert lines", clamp: screenLines },
  { id: { final: "M" }, name: "delete lines", clamp: screenLines },
  { id: { final: "S" }, name: "scroll up", clamp: screenLines },
  { id: { final: "T" }, name: "scroll down", clamp: screenLines },
  { id: { final: "Z" }, name: "tab back", clamp: lineColumns },
  { id: { final: "b" }, name: "repeat the last character", clamp: repeatCount },
];

/** The parameters as the emulator hands them to its own handlers. */
interface SequenceParams {
  params: Int32Array;
  length: number;
}

interface EmulatorCore {
  registerCsiHandler(id: IFunctionIdentifier, handler: (params: SequenceParams) => boolean): IDisposable;
}

/**
 * Clamps the counts of `CLAMPED_SEQUENCES` in `terminal`. The emulator's
 * public parser hook sees only a copy of a sequence's parameters, so the
 * clamp is registered where the emulator's own handlers are, which lets it
 * lower the count in place and hand the sequence on. Should a later emulator
 * build no longer have that place, an oversized sequence is dropped through
 * the public hook instead: losing it is better than freezing the page.
 */
export function clampCounts(terminal: Terminal): IDisposable {
  const core = (terminal as unknown as { _core?: Partial<EmulatorCore> })._core;
  const size = (): ScreenSize => ({
    rows: terminal.rows,
    cols: terminal.cols,
    cursorX: terminal.buffer.active.cursorX,
    cursorY: terminal.buffer.active.cursorY,
  });
  const registrations = CLAMPED_SEQUENCES.map(({ id, clamp }) => {
    if (typeof core?.registerCsiHandler === "function") {
      return core.registerCsiHandler(id, (params) => {
        if (params.length > 0) {
          const count = params.params[0];
          const clamped = clamp(count, size());
          if (clamped < count) params.params[0] = clamped;
        }
        return false;
      });
    }
    return terminal.parser.registerCsiHandler(id, (params) => {
      const count = typeof params[0] === "number" ? params[0] : 0;
      return clamp(count, size()) < count;
    });
  });
  return {
    dispose() {
      for (const registration of registrations) registration.dispose();
    },
  };
}
