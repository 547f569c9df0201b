// How the shell's output reaches the emulator. The native side sends more
// output only once the page has taken what it sent before, so output parsed
// while its event is being delivered never piles up in the page: a flood then
// waits in the terminal, the page's memory stays flat, and a key's echo or the
// prompt after Control+C is at most one batch behind. The emulator's public
// write only queues the text for a later task, which would let the page take
// output far faster than it can parse it; its core's synchronous write parses
// at once. The events of one delivery are joined and parsed in one go when
// the delivery's own script ends. The panel's own lines (the mount lines, a
// failed write) take the same road: mixed with the public write they could
// come out of order, and a blank one (an empty piece in the emulator's
// queue) made its synchronous write drop what was queued after it.
import type { Terminal } from "@xterm/xterm";

interface SyncCore {
  writeSync(data: string): void;
}

/** The emulator's synchronous write, or none when this build of it lacks one. */
export function syncCore(terminal: Terminal): SyncCore | null {
  const core = (terminal as unknown as { _core?: Partial<SyncCore> })._core;
  return typeof core?.writeSync === "function" ? (core as SyncCore) : null;
}

export interface TerminalOutput {
  /** Hands one piece of output to the emulator, unchanged and in order. */
  write(data: string): void;
  /** Writes a line of the panel's own, in order with the output. */
  line(text: string): void;
  /** Drops what has not been written yet; nothing is written after this. */
  dispose(): void;
}

export function terminalOutput(terminal: Terminal): TerminalOutput {
  const core = syncCore(terminal);
  let pending: string[] = [];
  let disposed = false;
  const flush = () => {
    const text = pending.join("");
    pending = [];
    if (!disposed && text) core!.writeSync(text);
  };
  const write = (data: string) => {
    if (disposed || !data) return;
    if (!core) {
      terminal.write(data);
      return;
    }
    if (pending.push(data) === 1) queueMicrotask(flush);
  };
  return {
    write,
    line: (text) => write(`${text}\r\n`),
    dispose() {
      disposed = true;
      pending = [];
    },
  };
}
