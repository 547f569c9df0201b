// The file a Code panel shows: reading it into the editor, whether the
// operator may write it, its unsaved edits, saving it back and why the last
// read or write failed. The file and its texts live in the panel's memory, so
// that a body mounted again finds them; how the last save went lives only as
// long as the body.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Text } from "@codemirror/state";
import { dialogs } from "../../chat/ConversationView";
import { errorText } from "../../ipc/errors";
import { shellApi } from "../../ipc/shell";
import { useChatContextStore } from "../../stores/chatContext";
import { setCloseGuard } from "../../stores/panels";
import {
  EDIT_LIMIT_BYTES,
  isDirty,
  lineBreaksOf,
  placeholderText,
  uneditable,
  unifyQuestion,
  type ExplorerEntry,
  type OpenFile,
} from "./files";
import { recall, remember, toDoc, type CodeMemory } from "./memory";

export type SaveState = "idle" | "saving" | "saved" | "error";

const SAVED_FOR_MS = 1800;

const discardQuestion = (name: string) => `Discard unsaved changes to ${name}?`;

/** The editor's text as a save writes it: every line ended with the file's own break. */
const fileText = (memory: CodeMemory) => memory.editor.sliceString(0, memory.editor.length, memory.lineBreak);

/**
 * Reads a file for the editor, as the `generation`th document the panel shows.
 * Rejects with why the file cannot be edited; a file too large to edit is not
 * read at all. A stat that fails leaves it unknown whether the file may be
 * written, and the read goes ahead.
 */
export async function readForEditing(entry: ExplorerEntry, generation: number): Promise<CodeMemory> {
  const { size, writable } = await shellApi.stat(entry.path).catch(() => ({ size: 0, writable: undefined }));
  if (size > EDIT_LIMIT_BYTES) throw "larger than 5 MiB";
  const text = await shellApi.readTextFile(entry.path);
  const reason = uneditable(text, size);
  if (reason) throw reason;
  const doc = toDoc(text);
  const breaks = lineBreaksOf(text);
  return {
    file: { entry, readable: true, writable },
    editor: doc,
    saved: doc,
    savedRaw: text,
    lineBreak: breaks.style,
    mixedBreaks: breaks.mixed,
    generation,
  };
}

/** In place of a file that could not be read: a placeholder the operator cannot edit or save. */
function unreadable(entry: ExplorerEntry, generation: number): CodeMemory {
  const placeholder = toDoc(placeholderText(entry.path));
  return {
    file: { entry, readable: false },
    editor: placeholder,
    saved: placeholder,
    savedRaw: "",
    lineBreak: "\n",
    mixedBreaks: false,
    generation,
  };
}

export interface CodeFile {
  /** The open file, or null while none is. */
  file: OpenFile | null;
  /** The editor's text. */
  doc: Text;
  /** Changes whenever another document goes into the editor, even for the same path. */
  documentKey: string;
  /** The editor holds edits not yet written. */
  dirty: boolean;
  saveState: SaveState;
  /** Why the last read or write failed, shown beside "Save failed". */
  failure: string;
  /** Opens the entry's file, after asking whether unsaved edits may go. */
  open(entry: ExplorerEntry): Promise<void>;
  /** Takes the editor's changed text. */
  edit(doc: Text): void;
  /** Writes the edits back, asking first where that would replace or change more than the edits. */
  save(): Promise<void>;
  /** The open file and its text as a save would write it, as they are now rather than at the last render. */
  contents(): { entry: ExplorerEntry; text: string } | null;
}

export function useCodeFile(panelId: string): CodeFile {
  const [memory, setMemoryState] = useState<CodeMemory>(() => recall(panelId));
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const [failure, setFailure] = useState("");

  // The latest memory for callbacks that outlive a render (answers, keys, the close guard).
  const live = useRef(memory);
  const setMemory = useCallback(
    (next: CodeMemory) => {
      live.current = next;
      remember(panelId, next);
      setMemoryState(next);
    },
    [panelId],
  );
  // An answer that comes after the body has gone must not land in the panel's memory.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const mayDiscard = useCallback(() => {
    const now = live.current;
    return !isDirty(now.file, now.editor, now.saved) || dialogs.confirm(discardQuestion(now.file?.entry.name ?? "this file"));
  }, []);
  useEffect(() => setCloseGuard(panelId, mayDiscard), [panelId, mayDiscard]);

  const open = useCallback(
    async (entry: ExplorerEntry) => {
      if (!mayDiscard()) return;
      setSaveState("idle");
      const generation = live.current.generation + 1;
      try {
        const read = await readForEditing(entry, generation);
        if (!mounted.current) return;
        setMemory(read);
        useChatContextStore.getState().noteRecentFile(entry.path);
      } catch (error) {
        if (!mounted.current) return;
        setMemory(unreadable(entry, generation));
        setFailure(`Could not read ${entry.name}: ${errorText(error)}`);
        setSaveState("error");
      }
    },
    [mayDiscard, setMemory],
  );

  const edit = useCallback(
    (doc: Text) => {
      setMemory({ ...live.current, editor: doc });
      setSaveState((state) => (state === "saved" ? "idle" : state));
    },
    [setMemory],
  );

  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(savedTimer.current), []);
  const saving = useRef(false);

  const save = useCallback(async () => {
    const start = live.current;
    if (!start.file || saving.current || !isDirty(start.file, start.editor, start.saved)) return;
    const { entry } = start.file;
    const doc = start.editor;
    const text = fileText(start);
    // The editor keeps one kind of line break: a file that mixed kinds is
    // unified by its first save, and the operator says so first.
    if (start.mixedBreaks && !dialogs.confirm(unifyQuestion(entry.name, start.lineBreak))) return;
    saving.current = true;
    clearTimeout(savedTimer.current);
    setSaveState("saving");
    try {
      // Someone else may have written the file since it was read: ask before
      // replacing their change.
      const onDisk = await shellApi.readTextFile(entry.path).catch(() => null);
      if (onDisk !== start.savedRaw && !dialogs.confirm(`${entry.name} changed on disk. Overwrite?`)) {
        if (mounted.current) setSaveState("idle");
        return;
      }
      await shellApi.writeTextFile(entry.path, text);
      // Another file, or the same one read again, may have been opened meanwhile;
      // what was written is then no longer what its editor compares with.
      const now = live.current;
      if (now.file?.entry.path === entry.path && now.generation === start.generation) {
        setMemory({ ...now, saved: doc, savedRaw: text, mixedBreaks: false });
      }
      if (!mounted.current) return;
      setSaveState("saved");
      savedTimer.current = setTimeout(() => {
        if (mounted.current) setSaveState((state) => (state === "saved" ? "idle" : state));
      }, SAVED_FOR_MS);
    } catch (error) {
      if (!mounted.current) return;
      setFailure(`Could not write ${entry.name}: ${errorText(error)}`);
      setSaveState("error");
    } finally {
      saving.current = false;
    }
  }, [setMemory]);

  const contents = useCallback(() => {
    const now = live.current;
    return now.file ? { entry: now.file.entry, text: fileText(now) } : null;
  }, []);

  return {
    file: memory.file,
    doc: memory.editor,
    documentKey: `${memory.file?.entry.path ?? ""}#${memory.generation}`,
    dirty: isDirty(memory.file, memory.editor, memory.saved),
    saveState,
    failure,
    open,
    edit,
    save,
    contents,
  };
}
