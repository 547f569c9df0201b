// What a paste into the terminal may send. Pasted text reaches the shell as
// if typed, so it must type only what the operator saw: a clipboard that
// holds the end-of-paste marker could otherwise end a bracketed paste early
// and run the rest as commands, and escape and control characters would
// reach the program as keys. As other terminals do, the markers and the C0
// and C1 controls other than tab and line ends are removed, and every line
// end becomes the carriage return a terminal sends for Enter.

/** The bracketed-paste markers, in their 7-bit and 8-bit forms. */
const PASTE_MARKERS = /(?:\x1b\[|\x9b)20[01]~/g;

/** C0 controls other than tab, line feed and carriage return; DEL; C1 controls. */
const CONTROLS = /[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]/g;

/** The text a paste of `text` sends, before the emulator brackets it. */
export function cleanPaste(text: string): string {
  // The markers go before the controls, so that removing their escape cannot
  // leave a marker's visible rest behind; removing controls cannot form a
  // new marker, since the escape that would start one is removed too.
  return text.replace(PASTE_MARKERS, "").replace(CONTROLS, "").replace(/\r?\n/g, "\r");
}
