// Attach a file as context: recently used files, or browsing the projects
// folder through the shell's scoped file reads. Reads go through the bridge
// with paths relative to the home folder.
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../ipc/errors";
import { shellApi } from "../ipc/shell";
import {
  FILE_READ_LIMIT_BYTES,
  lastSegment,
  makeAttachmentId,
  truncateAttachment,
  useChatContextStore,
  useFilePickerStore,
  type FileAttachment,
} from "../stores/chatContext";
import { IconChevronRight, IconFolder, IconSearch } from "../ui/icons";
import { Modal } from "../ui/Modal";
import { TextInput } from "../ui/TextInput";
import { toast } from "../ui/toastStore";
import "./chat.css";
import { focusComposer } from "./composerFocus";

export const PICKER_ROOT = "Projects";

export interface BrowseEntry {
  name: string;
  path: string;
  folder: boolean;
}

/** Folders before files, then by name in the locale's order. */
export function sortEntries(entries: BrowseEntry[]): BrowseEntry[] {
  return [...entries].sort((a, b) => Number(b.folder) - Number(a.folder) || a.name.localeCompare(b.name));
}

/** The first row that can be chosen (an attached file cannot); null when none can. */
export function firstChoosable(rows: readonly { disabled: boolean }[]): number | null {
  const at = rows.findIndex((row) => !row.disabled);
  return at === -1 ? null : at;
}

/**
 * Where the highlight goes on a key: down and up move it to the next row
 * that can be chosen, stopping at the ends; null when the key is not the
 * picker's or no row can be chosen.
 */
export function nextHighlight(key: string, rows: readonly { disabled: boolean }[], at: number): number | null {
  if (key !== "ArrowDown" && key !== "ArrowUp") return null;
  const first = firstChoosable(rows);
  if (first === null) return null;
  if (at < 0 || at >= rows.length || rows[at].disabled) return first;
  const step = key === "ArrowDown" ? 1 : -1;
  for (let i = at + step; i >= 0 && i < rows.length; i += step) if (!rows[i].disabled) return i;
  return at;
}

export const parentFolder = (folder: string) => folder.split("/").filter(Boolean).slice(0, -1).join("/");

const FileIcon = () => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
    <path d="M6.5 3.5h7l4 4v13h-11zM13.5 3.5v4h4" />
  </svg>
);

// The folder being browsed outlives each opening of the picker.
let keptFolder = PICKER_ROOT;

export async function attachFile(path: string): Promise<boolean> {
  const context = useChatContextStore.getState();
  if (context.pending.some((a) => a.kind === "file" && a.path === path)) {
    toast.info("Already attached");
    return false;
  }
  let text: string;
  try {
    // Only the start of a file is kept, so a file too large to edit is not
    // read at all; a stat that fails leaves the reason to the read itself.
    const size = await shellApi.stat(path).then(
      (found) => found?.size ?? 0,
      () => 0,
    );
    if (size > FILE_READ_LIMIT_BYTES) {
      toast.error(`Read failed: ${lastSegment(path)} is larger than 5 MiB`);
      return false;
    }
    text = await shellApi.readTextFile(path);
  } catch (error) {
    toast.error(`Read failed: ${errorText(error)}`);
    return false;
  }
  const display = lastSegment(path);
  const attachment: FileAttachment = {
    kind: "file",
    id: makeAttachmentId("file"),
    path,
    display,
    content: truncateAttachment(text),
    bytes: text.length,
    pinned: false,
  };
  context.add(attachment);
  context.noteRecentFile(path);
  toast.success(`Attached ${display}`);
  return true;
}

export function FilePicker() {
  const open = useFilePickerStore((state) => state.open);
  const setOpen = useFilePickerStore((state) => state.set);
  const recentFiles = useChatContextStore((state) => state.recentFiles);
  const pending = useChatContextStore((state) => state.pending);
  const [tab, setTab] = useState<"recent" | "browse">("recent");
  const [filter, setFilter] = useState("");
  const [folder, setFolderState] = useState(keptFolder);
  const [entries, setEntries] = useState<BrowseEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const setFolder = (next: string) => {
    keptFolder = next;
    setFolderState(next);
  };

  useEffect(() => {
    if (!open) return;
    setFilter("");
    setTab(recentFiles.length ? "recent" : "browse");
  }, [open, recentFiles.length]);

  useEffect(() => {
    if (open) requestAnimationFrame(() => search.current?.focus());
  }, [open]);

  useEffect(() => {
    if (!open || tab !== "browse") return;
    let current = true;
    setLoading(true);
    shellApi.readDir(folder)
      .then(
        (listed) =>
          sortEntries(
            (Array.isArray(listed) ? listed : []).map((entry) => ({
              name: entry.name,
              path: `${folder}/${entry.name}`,
              folder: entry.isDirectory,
            })),
          ),
        () => [],
      )
      .then((list) => {
        if (!current) return;
        setEntries(list);
        setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [open, tab, folder]);

  const attachedPaths = useMemo(
    () => new Set(pending.filter((a): a is FileAttachment => a.kind === "file").map((a) => a.path)),
    [pending],
  );
  const needle = filter.trim().toLowerCase();
  const recent = recentFiles.filter((entry) => !needle || entry.path.toLowerCase().includes(needle));
  const browsed = entries.filter((entry) => !needle || entry.name.toLowerCase().includes(needle));
  const depth = folder.split("/").filter(Boolean).length;

  const attach = async (path: string) => {
    if (await attachFile(path)) {
      setOpen(false);
      focusComposer();
    }
  };

  // The rows the keys move over, as the list shows them, with what Enter does on each.
  const rows =
    tab === "recent"
      ? recent.map((entry) => ({ key: entry.path, disabled: attachedPaths.has(entry.path), choose: () => void attach(entry.path) }))
      : loading
        ? []
        : browsed.map((entry) => ({
            key: entry.path,
            disabled: !entry.folder && attachedPaths.has(entry.path),
            choose: () => (entry.folder ? setFolder(entry.path) : void attach(entry.path)),
          }));
  const [highlight, setHighlight] = useState(0);
  const listRef = useRef<HTMLDivElement>(null);
  // A new list (another tab, folder or filter) highlights its first row.
  const listKey = `${tab}\n${folder}\n${needle}\n${loading}`;
  const firstRow = firstChoosable(rows) ?? 0;
  useEffect(() => setHighlight(firstRow), [listKey]);
  useEffect(() => {
    listRef.current?.querySelector("[data-highlighted='true']")?.scrollIntoView({ block: "nearest" });
  }, [highlight, listKey]);
  const keys = useRef({ rows, highlight });
  keys.current = { rows, highlight };
  // On the window while the picker is open, so the keys work from the moment
  // it opens, before the filter field has taken the focus; in the capture
  // phase, since a key typed in an open dialog goes no further than the
  // document.
  useEffect(() => {
    if (!open) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.isComposing) return;
      const { rows: shown, highlight: at } = keys.current;
      if (event.key === "Enter") {
        // A focused button (a tab, the way up, a row) acts on its own Enter.
        if (event.target instanceof HTMLButtonElement) return;
        const row = shown[at];
        if (!row || row.disabled) return;
        event.preventDefault();
        row.choose();
        return;
      }
      const next = nextHighlight(event.key, shown, at);
      if (next === null) return;
      event.preventDefault();
      setHighlight(next);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);
  const highlighted = (index: number) => index === highlight || undefined;

  return (
    <Modal
      open={open}
      onClose={() => {
        setOpen(false);
        focusComposer();
      }}
      width={620}
      label="Attach file as context"
    >
      <div className="vantel-picker">
        <div className="vantel-picker-caption">Context · Attach</div>
        <div className="vantel-picker-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === "recent"} onClick={() => setTab("recent")}>
            Recent <span className="vantel-picker-tag">{recentFiles.length}</span>
          </button>
          <button type="button" role="tab" aria-selected={tab === "browse"} onClick={() => setTab("browse")}>
            Browse
          </button>
        </div>
        <TextInput
          ref={search}
          leading={<IconSearch size={12} />}
          placeholder={tab === "recent" ? "Filter recent files" : "Filter this directory"}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
        {tab === "browse" && (
          <div className="vantel-picker-path">
            <button
              type="button"
              className="vantel-action"
              title="Up one directory"
              disabled={depth <= 1}
              onClick={() => depth > 1 && setFolder(parentFolder(folder))}
            >
              ↑
            </button>
            <span>~/{folder}</span>
          </div>
        )}
        <div className="vantel-picker-list" ref={listRef}>
          {tab === "recent" &&
            (recent.length === 0 ? (
              <p className="vantel-empty-line">
                {recentFiles.length === 0 ? "No recent files yet. Open one in the Code tab to populate this list." : "No matches"}
              </p>
            ) : (
              recent.map((entry, index) => {
                const attached = attachedPaths.has(entry.path);
                return (
                  <button
                    key={entry.path}
                    type="button"
                    className="vantel-picker-row"
                    disabled={attached}
                    data-highlighted={highlighted(index)}
                    onMouseMove={() => setHighlight(index)}
                    onClick={() => void attach(entry.path)}
                  >
                    <FileIcon />
                    <span>
                      {lastSegment(entry.path)}
                      <span className="vantel-picker-sub">{entry.path}</span>
                    </span>
                    {attached ? <span className="vantel-picker-tag">attached</span> : <IconChevronRight size={12} />}
                  </button>
                );
              })
            ))}
          {tab === "browse" &&
            (loading ? (
              <p className="vantel-empty-line">Reading…</p>
            ) : browsed.length === 0 ? (
              <p className="vantel-empty-line">Empty</p>
            ) : (
              browsed.map((entry, index) => {
                const attached = !entry.folder && attachedPaths.has(entry.path);
                return (
                  <button
                    key={entry.path}
                    type="button"
                    className="vantel-picker-row"
                    disabled={attached}
                    data-folder={entry.folder}
                    data-highlighted={highlighted(index)}
                    onMouseMove={() => setHighlight(index)}
                    onClick={() => (entry.folder ? setFolder(entry.path) : void attach(entry.path))}
                  >
                    {entry.folder ? <IconFolder size={14} /> : <FileIcon />}
                    <span>{entry.name}</span>
                    {entry.folder ? (
                      <span className="vantel-picker-tag">dir</span>
                    ) : attached ? (
                      <span className="vantel-picker-tag">attached</span>
                    ) : (
                      <IconChevronRight size={12} />
                    )}
                  </button>
                );
              })
            ))}
        </div>
        <div className="vantel-picker-foot">
          <span>↑↓ navigate · ↵ select · esc close</span>
          <span>{pending.length} attached</span>
        </div>
      </div>
    </Modal>
  );
}
