// What each Code panel must not lose while the page lives: the open file, the
// editor's text and the text last read or written, kept per panel id so that
// a body mounted again finds them. A panel's entry goes when the panel closes.
import { Text } from "@codemirror/state";
import { usePanelsStore } from "../../stores/panels";
import { addUnsavedFiles } from "../../stores/panels";
import { isDirty, type LineBreak, type OpenFile } from "./files";

export interface CodeMemory {
  file: OpenFile | null;
  editor: Text;
  saved: Text;
  /** The saved text as the file held it, line breaks included. */
  savedRaw: string;
  lineBreak: LineBreak;
  /** The file as read mixes kinds of line break; its first save unifies them, after asking. */
  mixedBreaks: boolean;
  /** Counts the documents put into the editor, so a new read shows even for the same path. */
  generation: number;
}

export const emptyMemory = (): CodeMemory => ({
  file: null,
  editor: Text.empty,
  saved: Text.empty,
  savedRaw: "",
  lineBreak: "\n",
  mixedBreaks: false,
  generation: 0,
});

const memories = new Map<string, CodeMemory>();

export const recall = (panelId: string): CodeMemory => memories.get(panelId) ?? emptyMemory();
export const remember = (panelId: string, memory: CodeMemory) => void memories.set(panelId, memory);

usePanelsStore.subscribe((state) => {
  const open = new Set(state.panels.map((panel) => panel.id));
  for (const id of memories.keys()) if (!open.has(id)) memories.delete(id);
});

// Closing the window asks about these files.
addUnsavedFiles(() =>
  [...memories.values()].flatMap((memory) =>
    memory.file && isDirty(memory.file, memory.editor, memory.saved) ? [memory.file.entry.name] : [],
  ),
);

/** The editor's text as a document, split at any line break, as the editor itself splits it. */
export const toDoc = (text: string) => Text.of(text.split(/\r\n|\r|\n/));
