// One terminal panel's emulator wired to the program's one shell session:
// keystrokes go to the shell unchanged and pastes cleaned of what would act
// as keys, its output is written to the emulator with only the counts that
// would freeze the page clamped, and the emulator follows its host element's
// size. As in other X terminals, a selection becomes the primary selection
// and a middle click pastes it.
import { FitAddon } from "@xterm/addon-fit";
import { Unicode11Addon } from "@xterm/addon-unicode11";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { errorText } from "../../ipc/errors";
import { onPtyData, onPtyEof, onPtyExit, ptyApi } from "../../ipc/pty";
import { shellApi } from "../../ipc/shell";
import { copyText } from "../../chat/clipboard";
import { clampCounts } from "./clamp";
import { terminalOutput } from "./output";
import { cleanPaste } from "./paste";
import { snipLines } from "./snip";
import { coloured, errorLine, STARTING_RGB, TERMINAL_OPTIONS, TITLE_RGB } from "./theme";

/** "starting", "connected", "error", "closed" or "exited " and the exit code. */
export type TerminalStatus = string;

export interface TerminalSession {
  readonly terminal: Terminal;
  /** The lines "Snip to chat" takes, once the output received so far is parsed. */
  snip(): Promise<string[]>;
  dispose(): void;
}

/**
 * Control presses that a terminal sends as bytes but the emulator would let
 * pass: Control+2 is NUL and Control+slash is the unit separator, as X
 * terminals send them; Control+period and Control+semicolon send the
 * character itself. Left to the web view, the last two would open the
 * toolkit's emoji chooser, which then swallows what is typed next.
 */
const CONTROL_BYTES: Record<string, string> = { "2": "\x00", "/": "\x1f", ".": ".", ";": ";" };

/** The bytes a plain Control press sends that the emulator does not, if any. */
export function controlBytes(event: KeyboardEvent): string | undefined {
  if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey) return undefined;
  return Object.hasOwn(CONTROL_BYTES, event.key) ? CONTROL_BYTES[event.key] : undefined;
}

/**
 * Which key presses the emulator leaves to the page. Command presses are the
 * page's own shortcuts; everything else, Control presses included, belongs
 * to the shell, as in any terminal. The page's key map takes the Control+Shift
 * form of its shortcuts before the emulator sees them, all but
 * Control+Shift+C and Control+Shift+V, the usual copy and paste of Linux
 * terminals, which are handled here.
 */
function keyFilter(terminal: Terminal) {
  return (event: KeyboardEvent): boolean => {
    if (event.metaKey) return false;
    const bytes = controlBytes(event);
    if (bytes !== undefined) {
      // Cancelling every phase keeps the web view's editing default (the
      // emoji chooser) from running; the press is sent once, on key down.
      event.preventDefault();
      if (event.type === "keydown") terminal.input(bytes, true);
      return false;
    }
    if (event.ctrlKey && event.shiftKey && !event.altKey) {
      const key = event.key.toLowerCase();
      if (key === "c") {
        if (event.type === "keydown" && terminal.hasSelection()) {
          event.preventDefault();
          copyText(terminal.getSelection()).catch(() => {});
        }
        return false;
      }
      // The web view's own paste then reaches the panel, which cleans the
      // text and sends it as one paste (bracketed when the program asked for it).
      if (key === "v") return false;
    }
    return true;
  };
}

/** The panel's emulator, not yet attached to the page. */
export function createEmulator(): Terminal {
  const terminal = new Terminal(TERMINAL_OPTIONS);
  // Wide characters (emoji, East Asian scripts) take two cells, as the C
  // library's character widths and other terminals count them.
  terminal.loadAddon(new Unicode11Addon());
  terminal.unicode.activeVersion = "11";
  clampCounts(terminal);
  return terminal;
}

/** Whether the program in the terminal asked for the mouse's presses. */
const mouseReported = (terminal: Terminal) => terminal.modes.mouseTrackingMode !== "none";

/**
 * Pastes, the context menu and the primary selection, handled on the host
 * element before the emulator sees them. Returns what undoes it.
 */
function handleMouseAndPaste(host: HTMLElement, terminal: Terminal): () => void {
  const pasteText = (text: string) => {
    const cleaned = cleanPaste(text);
    if (cleaned) terminal.paste(cleaned);
  };
  // Every paste (Control+Shift+V, the context menu's Paste) reaches the
  // emulator through here, so that it is cleaned before it is bracketed.
  const onPaste = (event: ClipboardEvent) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    pasteText(event.clipboardData?.getData("text/plain") ?? "");
  };
  // While the program takes the mouse, a right click is its press and
  // release: a menu would take the release and leave the program waiting.
  // WebKitGTK swallows the release of a right press whose menu the page
  // cancelled, so the release is handed to the emulator at once, as the
  // click's end, and a real one that still comes (other web views) dropped.
  let releaseSent = false;
  const onContextMenu = (event: MouseEvent) => {
    if (!mouseReported(terminal) || event.shiftKey) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    releaseSent = true;
    const { clientX, clientY, screenX, screenY, ctrlKey, altKey, metaKey } = event;
    const release = { bubbles: true, cancelable: true, button: 2, buttons: 0, clientX, clientY, screenX, screenY, ctrlKey, altKey, metaKey };
    event.target?.dispatchEvent(new MouseEvent("mouseup", release));
  };
  const onPress = (event: MouseEvent) => {
    if (event.isTrusted) releaseSent = false;
  };
  const onRelease = (event: MouseEvent) => {
    if (!event.isTrusted || event.button !== 2 || !releaseSent) return;
    releaseSent = false;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  // A middle click pastes the primary selection, unless the program takes
  // the mouse (Shift then still pastes, as selecting with Shift does).
  // The web view's own middle-click paste (a browser's, into the emulator's
  // text field) would send the selection uncleaned: cancelling the press and
  // the release keeps it out.
  const middlePastes = (event: MouseEvent) => event.button === 1 && (!mouseReported(terminal) || event.shiftKey);
  const onMiddlePress = (event: MouseEvent) => {
    if (middlePastes(event)) event.preventDefault();
  };
  // On the release, as X terminals paste; not every web view follows it
  // with an auxiliary click.
  const onMiddleRelease = (event: MouseEvent) => {
    if (!middlePastes(event)) return;
    event.preventDefault();
    terminal.focus();
    shellApi.primarySelection().then(pasteText, () => {});
  };
  // A selection becomes the primary selection once per frame, and stays it
  // after the emulator's own selection is cleared, as in other terminals.
  let frame = 0;
  const selection = terminal.onSelectionChange(() => {
    if (frame || !terminal.hasSelection()) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      const text = terminal.getSelection();
      if (text) shellApi.setPrimarySelection(text).catch(() => {});
    });
  });
  // The emulator hears a press's release on the whole document.
  window.addEventListener("mousedown", onPress, true);
  window.addEventListener("mouseup", onRelease, true);
  host.addEventListener("paste", onPaste, true);
  host.addEventListener("contextmenu", onContextMenu, true);
  host.addEventListener("mousedown", onMiddlePress, true);
  host.addEventListener("mouseup", onMiddleRelease, true);
  return () => {
    if (frame) cancelAnimationFrame(frame);
    selection.dispose();
    window.removeEventListener("mousedown", onPress, true);
    window.removeEventListener("mouseup", onRelease, true);
    host.removeEventListener("paste", onPaste, true);
    host.removeEventListener("contextmenu", onContextMenu, true);
    host.removeEventListener("mousedown", onMiddlePress, true);
    host.removeEventListener("mouseup", onMiddleRelease, true);
  };
}

export function startTerminal(host: HTMLElement, onStatus: (status: TerminalStatus) => void): TerminalSession {
  let disposed = false;
  let spawned = false;
  const status = (text: TerminalStatus) => {
    if (!disposed) onStatus(text);
  };
  status("starting");

  const terminal = createEmulator();
  const fit = new FitAddon();
  terminal.loadAddon(fit);
  terminal.attachCustomKeyEventHandler(keyFilter(terminal));
  terminal.open(host);
  const unhandle = handleMouseAndPaste(host, terminal);

  // Fits the emulator to its host; true when its rows or columns changed. A
  // host without a size (its panel parked while a full-page view shows) keeps
  // the size it had.
  const refit = (): boolean => {
    if (host.clientWidth === 0 || host.clientHeight === 0) return false;
    const size = fit.proposeDimensions();
    if (!size || !Number.isFinite(size.cols) || !Number.isFinite(size.rows)) return false;
    if (size.cols === terminal.cols && size.rows === terminal.rows) return false;
    terminal.resize(size.cols, size.rows);
    return true;
  };
  refit();

  const output = terminalOutput(terminal, (count) => {
    ptyApi.ack(count).catch(() => {});
  });
  output.line(coloured(TITLE_RGB, "Draxe Terminal"));
  output.line(coloured(STARTING_RGB, "Starting native PTY bridge..."));
  output.line("");

  const input = terminal.onData((data) => {
    ptyApi.write(data).catch((error) => {
      if (!disposed) output.line(errorLine(`PTY write failed: ${errorText(error)}`));
    });
  });
  const unlisten = [
    onPtyData((data) => {
      if (!disposed) output.write(data);
    }),
    onPtyEof(() => status("closed")),
    onPtyExit((code) => status(`exited ${code}`)),
  ];

  ptyApi.spawn(terminal.rows, terminal.cols, null).then(
    () => {
      if (disposed) return;
      spawned = true;
      status("connected");
      refit();
      ptyApi.resize(terminal.rows, terminal.cols).catch(() => {});
    },
    (error) => {
      if (disposed) return;
      status("error");
      output.line(errorLine(`PTY spawn failed: ${errorText(error)}`));
    },
  );

  // Panel resizes and window resizes alike: at most one fit per frame, and
  // the shell hears of a new size only when rows or columns changed, so a
  // full-screen program redraws for the size it really has.
  let frame = 0;
  const schedule = () => {
    if (frame || disposed) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (disposed) return;
      if (refit() && spawned) ptyApi.resize(terminal.rows, terminal.cols).catch(() => {});
    });
  };
  const observer = new ResizeObserver(schedule);
  observer.observe(host);
  window.addEventListener("resize", schedule);

  return {
    terminal,
    // The emulator parses in slices: output that has arrived but is still
    // queued belongs to the screen the operator snips.
    snip: () => new Promise((resolve) => terminal.write("", () => resolve(snipLines(terminal.buffer.active)))),
    dispose() {
      if (disposed) return;
      disposed = true;
      if (frame) cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener("resize", schedule);
      input.dispose();
      unhandle();
      for (const stop of unlisten) stop();
      output.dispose();
      ptyApi.kill().catch(() => {});
      terminal.dispose();
    },
  };
}
