import { expect, test } from "vitest";
import { controlBytes, createEmulator } from "./terminalSession";

const written = (terminal: ReturnType<typeof createEmulator>, text: string) =>
  new Promise<void>((resolve) => terminal.write(text, resolve));

test("wide characters take two cells each, as the C library counts them", async () => {
  const terminal = createEmulator();
  terminal.resize(40, 5);
  const cases: [string, number][] = [
    ["😀👍🚀🎉✅", 10],
    ["日本語", 6],
    ["ab😀c", 5],
    ["plain", 5],
  ];
  for (const [text, columns] of cases) {
    await written(terminal, `\r\x1b[2K${text}`);
    expect(terminal.buffer.active.cursorX, text).toBe(columns);
    expect(terminal.buffer.active.getLine(terminal.buffer.active.cursorY)?.translateToString(true)).toBe(text);
  }
  terminal.dispose();
});

test("plain Control presses the emulator lets pass are sent as a terminal sends them", () => {
  const press = (key: string, more: KeyboardEventInit = {}) =>
    controlBytes({ key, ctrlKey: true, altKey: false, metaKey: false, shiftKey: false, ...more } as KeyboardEvent);
  expect(press("2")).toBe("\x00");
  expect(press("/")).toBe("\x1f");
  expect(press(".")).toBe(".");
  expect(press(";")).toBe(";");
  // Everything else stays the emulator's, or the page's.
  expect(press("c")).toBeUndefined();
  expect(press(".", { shiftKey: true })).toBeUndefined();
  expect(press(".", { altKey: true })).toBeUndefined();
  expect(press(".", { ctrlKey: false })).toBeUndefined();
  expect(press("toString")).toBeUndefined();
});
