import { Terminal } from "@xterm/xterm";
import { expect, test } from "vitest";
import { terminalOutput, WRITE_PIECE } from "./output";

/** The emulator's lines as text, trailing blanks trimmed, up to the last one with text. */
function lines(terminal: Terminal): string[] {
  const buffer = terminal.buffer.active;
  const out: string[] = [];
  for (let i = 0; i < buffer.length; i++) out.push(buffer.getLine(i)?.translateToString(true) ?? "");
  while (out.length && out[out.length - 1] === "") out.pop();
  return out;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

test("the panel's own lines and the shell's output reach the emulator whole and in order", async () => {
  const terminal = new Terminal({ cols: 40, rows: 10, allowProposedApi: true });
  const output = terminalOutput(terminal);
  // The mount lines, a blank one among them, then the shell's first output in
  // the same task, then a line of the panel's own between two pieces.
  output.line("Draxe Terminal");
  output.line("Starting native PTY bridge...");
  output.line("");
  output.write("user@host:~$ ");
  await Promise.resolve();
  output.write("ls\r\n");
  output.line("PTY write failed: pty is not running");
  output.write("a  b\r\n");
  await settle();
  expect(lines(terminal)).toEqual([
    "Draxe Terminal",
    "Starting native PTY bridge...",
    "",
    "user@host:~$ ls",
    "PTY write failed: pty is not running",
    "a  b",
  ]);
  output.dispose();
  output.write("after the end\r\n");
  await settle();
  expect(lines(terminal)).toHaveLength(6);
  terminal.dispose();
});

test("parsed output is acknowledged in the page's count of text, the panel's own lines are not", async () => {
  const terminal = new Terminal({ cols: 40, rows: 10, allowProposedApi: true });
  const acks: number[] = [];
  const output = terminalOutput(terminal, (count) => acks.push(count));
  output.line("Draxe Terminal");
  output.write("héllo ");
  output.write("😀\r\n");
  await settle();
  // Both pieces were parsed in one task: one acknowledgement of 6 + 4 code units.
  expect(acks).toEqual([10]);
  output.line("PTY write failed: pty is not running");
  await settle();
  expect(acks).toEqual([10]);
  const big = "x".repeat(39) + "\r\n";
  output.write(big.repeat(5000));
  await settle();
  await new Promise<void>((resolve) => terminal.write("", resolve));
  expect(acks.slice(1).reduce((a, b) => a + b, 0)).toBe(big.length * 5000);
  output.dispose();
  output.write("after the end\r\n");
  await settle();
  expect(acks.reduce((a, b) => a + b, 0)).toBe(10 + big.length * 5000);
  terminal.dispose();
});

test("a large delivery is written and acknowledged in pieces, and a character cut between pieces stays whole", async () => {
  const terminal = new Terminal({ cols: 40, rows: 10, scrollback: 5000, allowProposedApi: true });
  const pieces: number[] = [];
  const write = terminal.write.bind(terminal);
  terminal.write = (data: string | Uint8Array, callback?: () => void) => {
    pieces.push(data.length);
    write(data, callback);
  };
  const acks: number[] = [];
  const output = terminalOutput(terminal, (count) => acks.push(count));
  // An emoji (a surrogate pair) straddles the first cut.
  const text = "a".repeat(WRITE_PIECE - 1) + "😀" + "b".repeat(2 * WRITE_PIECE);
  output.write(text);
  await new Promise<void>((resolve) => write("", resolve));
  expect(pieces).toEqual([WRITE_PIECE, WRITE_PIECE, WRITE_PIECE, 1]);
  expect(acks.reduce((a, b) => a + b, 0)).toBe(text.length);
  const buffer = terminal.buffer.active;
  let found = false;
  for (let i = 0; i < buffer.length && !found; i++) found = buffer.getLine(i)!.translateToString(true).includes("a😀b");
  expect(found).toBe(true);
  output.dispose();
  terminal.dispose();
});
