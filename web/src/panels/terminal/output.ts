// How the shell's output reaches the emulator. The native side stops reading
// the shell once too much of its output is unacknowledged, so the page tells
// it what the emulator has parsed: the emulator's write takes a callback for
// that, and parses in slices between frames, so a flood never stalls the
// page, its memory stays bounded, and a key's echo or the prompt after
// Control+C is never more than one window of output behind. The panel's own
// lines (the mount lines, a failed write) go through the same write, in order
// with the output, and are not acknowledged: the native side never counted
// them. A large delivery is written in pieces, each acknowledged as soon as
// it is parsed, so the native side reads on while the rest is parsed instead
// of waiting for the whole delivery.
import type { Terminal } from "@xterm/xterm";

/** The largest piece of output written, and acknowledged, at once. */
export const WRITE_PIECE = 64 * 1024;

export interface TerminalOutput {
  /** Hands one piece of output to the emulator, unchanged and in order. */
  write(data: string): void;
  /** Writes a line of the panel's own, in order with the output. */
  line(text: string): void;
  /** Nothing is written after this, and nothing more acknowledged. */
  dispose(): void;
}

/**
 * `acknowledge` hears how much output (in the page's count of text, UTF-16
 * code units) the emulator has parsed; what is parsed within one task is
 * told in one call.
 */
export function terminalOutput(terminal: Terminal, acknowledge: (count: number) => void = () => {}): TerminalOutput {
  let disposed = false;
  let parsed = 0;
  const tell = () => {
    const count = parsed;
    parsed = 0;
    if (!disposed && count > 0) acknowledge(count);
  };
  const write = (data: string, counted: boolean) => {
    if (disposed || !data) return;
    if (!counted) {
      terminal.write(data);
      return;
    }
    // The emulator keeps a surrogate pair that a cut splits for the next piece.
    for (let at = 0; at < data.length; at += WRITE_PIECE) {
      const piece = data.length <= WRITE_PIECE ? data : data.slice(at, at + WRITE_PIECE);
      terminal.write(piece, () => {
        if (parsed === 0) queueMicrotask(tell);
        parsed += piece.length;
      });
    }
  };
  return {
    write: (data) => write(data, true),
    line: (text) => write(`${text}\r\n`, false),
    dispose() {
      disposed = true;
    },
  };
}
