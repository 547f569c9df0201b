// The explorer's and the editor's rules as plain data and functions: the
// language of a file name, folder paths and their parents, the listing order,
// which files can be edited safely and when an open file has unsaved edits.
import type { Text } from "@codemirror/state";
import type { DirEntry } from "../../ipc/shell";
import { FILE_READ_LIMIT_BYTES } from "../../stores/chatContext";

export type Language =
  | "typescript"
  | "javascript"
  | "python"
  | "rust"
  | "go"
  | "json"
  | "css"
  | "markdown"
  | "yaml"
  | "plaintext";

/** Endings checked in order, case-sensitive. */
const LANGUAGE_TABLE: readonly (readonly [string, Language])[] = [
  [".tsx", "typescript"],
  [".ts", "typescript"],
  [".js", "javascript"],
  [".jsx", "javascript"],
  [".py", "python"],
  [".rs", "rust"],
  [".go", "go"],
  [".json", "json"],
  [".css", "css"],
  [".md", "markdown"],
  [".yml", "yaml"],
  [".yaml", "yaml"],
];

export function languageOf(name: string): Language {
  return LANGUAGE_TABLE.find(([ending]) => name.endsWith(ending))?.[1] ?? "plaintext";
}

export interface ExplorerEntry {
  name: string;
  /** Relative to the home folder. */
  path: string;
  isFolder: boolean;
}

/** The home folder itself. */
export const HOME_FOLDER = ".";

/** The folder's path as the file operations take it: the home folder is the empty path. */
export const listingPath = (folder: string) => (folder === HOME_FOLDER ? "" : folder);

export const childPath = (folder: string, name: string) => (folder === HOME_FOLDER ? name : `${folder}/${name}`);

/** The parent of a folder: its last part dropped; nothing left is the home folder. */
export function parentOf(folder: string): string {
  const parts = folder.split("/").filter(Boolean);
  parts.pop();
  return parts.length === 0 ? HOME_FOLDER : parts.join("/");
}

const collator = new Intl.Collator();

/** Folders first, then by name in the locale's order. */
export function explorerEntries(folder: string, listed: readonly DirEntry[]): ExplorerEntry[] {
  return listed
    .map((entry) => ({ name: entry.name, path: childPath(folder, entry.name), isFolder: entry.isDirectory }))
    .sort((a, b) => (a.isFolder === b.isFolder ? collator.compare(a.name, b.name) : a.isFolder ? -1 : 1));
}

/** Larger files open as the read-failure placeholder: an editor is the wrong tool for them. */
export const EDIT_LIMIT_BYTES = FILE_READ_LIMIT_BYTES;

/** Why a file's text cannot be edited and written back safely, or null when it can. */
export function uneditable(text: string, size: number): string | null {
  if (size > EDIT_LIMIT_BYTES) return "larger than 5 MiB";
  if (text.length > EDIT_LIMIT_BYTES) return "larger than 5 MiB";
  if (text.includes("\0")) return "holds a NUL character";
  return null;
}

export const placeholderText = (path: string) => `[Could not read ${path}]`;

export type LineBreak = "\n" | "\r\n" | "\r";

export interface LineBreaks {
  /** The break a save writes after every line. */
  style: LineBreak;
  /** The file mixes kinds of break, so a save unifies them to `style`. */
  mixed: boolean;
}

/**
 * The line breaks a file uses, so that saving writes the breaks it had. The
 * editor keeps one kind of break for a whole document; a file that mixes kinds
 * is written back with the kind most of its lines end with (on a tie, the kind
 * that comes first), and the operator is told before that happens.
 */
export function lineBreaksOf(text: string): LineBreaks {
  const counts = new Map<LineBreak, number>();
  for (const [found] of text.matchAll(/\r\n|\r|\n/g)) {
    const kind = found as LineBreak;
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  let style: LineBreak = "\n";
  let most = 0;
  for (const [kind, count] of counts) {
    if (count > most) {
      style = kind;
      most = count;
    }
  }
  return { style, mixed: counts.size > 1 };
}

export const lineBreakOf = (text: string) => lineBreaksOf(text).style;

const BREAK_NAMES: Record<LineBreak, string> = { "\n": "LF", "\r\n": "CRLF", "\r": "CR" };

/** Asked before the first save of a file whose line breaks are mixed. */
export const unifyQuestion = (name: string, style: LineBreak) =>
  `${name} mixes line ends. Saving will make every line end ${BREAK_NAMES[style]}. Save?`;

export interface OpenFile {
  entry: ExplorerEntry;
  /** False while the editor shows the read-failure placeholder instead of the file. */
  readable: boolean;
  /**
   * False when the file system says the operator may not write the file, so
   * the header says so from the start; a save is still tried and its failure
   * shown, as for any other file.
   */
  writable?: boolean;
}

/** Unsaved edits: a readable file is open and its editor text differs from what was last read or written. */
export function isDirty(file: OpenFile | null, editor: Text, saved: Text): boolean {
  return !!file && file.readable && !editor.eq(saved);
}
