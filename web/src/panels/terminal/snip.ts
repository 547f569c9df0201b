// Which lines "Snip to chat" takes from the terminal's active buffer: up to
// the last `count` rows ending at the cursor's row, each row on its own (a
// wrapped line counts once per row), trailing blanks trimmed and empty rows
// at the end dropped.

/** The part of the emulator's buffer line that the snip reads. */
export interface SnipLine {
  translateToString(trimRight?: boolean): string;
}

/** The part of the emulator's buffer that the snip reads. */
export interface SnipBuffer {
  /** Absolute index of the top row of the visible screen. */
  readonly baseY: number;
  /** The cursor's row on the visible screen. */
  readonly cursorY: number;
  readonly length: number;
  getLine(y: number): SnipLine | undefined;
}

export const SNIP_LINES = 40;

export function snipLines(buffer: SnipBuffer, count = SNIP_LINES): string[] {
  const last = buffer.baseY + buffer.cursorY;
  const first = Math.max(0, last - (count - 1));
  const lines: string[] = [];
  for (let y = first; y <= last && y < buffer.length; y++) {
    const line = buffer.getLine(y);
    if (line) lines.push(line.translateToString(true).replace(/\s+$/u, ""));
  }
  while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  return lines;
}
