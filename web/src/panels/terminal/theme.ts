// How the terminal looks: its font, cursor and colours, and the coloured lines
// the panel writes into the emulator itself.
import type { ITerminalOptions } from "@xterm/xterm";

export const TERMINAL_OPTIONS: ITerminalOptions = {
  fontFamily: 'ui-monospace, "SF Mono", monospace',
  fontSize: 13,
  cursorBlink: true,
  cursorStyle: "bar",
  // The character width add-on sets the emulator's Unicode version, which
  // the emulator still counts among its proposed interfaces.
  allowProposedApi: true,
  theme: {
    background: "#0f0f12",
    foreground: "#d3d7cf",
    cursor: "#b58a33",
    cursorAccent: "#0f0f12",
    selectionBackground: "rgba(181, 138, 51,0.3)",
    black: "#000000",
    red: "#cc0000",
    green: "#7a4a23",
    yellow: "#c4a000",
    blue: "#3465a4",
    magenta: "#bc3fbc",
    cyan: "#06989a",
    white: "#d0d0d0",
    brightBlack: "#555753",
    brightRed: "#ef2929",
    brightGreen: "#b58a33",
    brightYellow: "#fce94f",
    brightBlue: "#b58a33",
    brightMagenta: "#ad7fa8",
    brightCyan: "#34e2e2",
    brightWhite: "#e7e7e7",
  },
};

type Rgb = readonly [number, number, number];

export const TITLE_RGB: Rgb = [191, 166, 105];
export const STARTING_RGB: Rgb = [138, 120, 72];
export const ERROR_RGB: Rgb = [217, 115, 86];

/** Text in a 24-bit foreground colour, reset after it. */
export const coloured = ([r, g, b]: Rgb, text: string) => `\x1b[38;2;${r};${g};${b}m${text}\x1b[0m`;

/** An error line: on a line of its own, after whatever the shell wrote last. */
export const errorLine = (message: string) => `\r\n${coloured(ERROR_RGB, message)}`;
