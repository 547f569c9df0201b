// The Code panel: an explorer over the operator's projects beside a code
// editor, with save, and an action that attaches the open file to the next
// chat message. All file access goes through the shell's file operations,
// relative to the home folder. Loaded on first use, in a chunk of its own.
import { memo, useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { m } from "motion/react";
import { shellApi } from "../../ipc/shell";
import { makeAttachmentId, truncateAttachment, useChatContextStore } from "../../stores/chatContext";
import { usePreferencesStore } from "../../stores/preferences";
import { useTabsStore } from "../../stores/tabs";
import { motionDuration, motionEase } from "../../ui/motion";
import { IconFolder } from "../../ui/icons";
import { toast } from "../../ui/toastStore";
import type { PanelBodyProps } from "../types";
import { CodeEditor } from "./CodeEditor";
import { explorerEntries, HOME_FOLDER, languageOf, listingPath, parentOf, type ExplorerEntry } from "./files";
import { useCodeFile } from "./useCodeFile";
import "./code.css";

/** Entries past this position fade in together, so a long folder does not take seconds to appear. */
const STAGGERED_ENTRIES = 40;

/** Whether the press belongs to the terminal: a Control press (without Command) inside the emulator. */
const terminalKeeps = (event: KeyboardEvent) =>
  event.ctrlKey && !event.metaKey && event.target instanceof Element && event.target.closest(".xterm") !== null;

interface ExplorerProps {
  folder: string;
  entries: ExplorerEntry[];
  listing: boolean;
  openPath: string | null;
  /** A click on an entry; null is "..". */
  onPick(entry: ExplorerEntry | null): void;
}

// Kept apart from the editor's state, so that typing does not render the list again.
const Explorer = memo(function Explorer({ folder, entries, listing, openPath, onPick }: ExplorerProps) {
  const rows: (ExplorerEntry | null)[] = folder === HOME_FOLDER ? entries : [null, ...entries];
  return (
    <aside className="vantel-code-sidebar">
      <div className="vantel-code-explorer-title">Explorer</div>
      <div className="vantel-code-folder" title={folder}>
        {folder}
      </div>
      {listing && <div className="vantel-code-loading">Loading...</div>}
      <ul className="vantel-code-list">
        {rows.map((entry, index) => {
          const key = entry ? entry.path : "..";
          const selected = entry !== null && !entry.isFolder && openPath === entry.path;
          return (
            <m.li
              key={`${folder}/${key}`}
              initial={{ opacity: 0, x: -4 }}
              animate={{ opacity: 1, x: 0 }}
              transition={{
                duration: motionDuration.smooth,
                ease: motionEase.snap,
                delay: Math.min(index, STAGGERED_ENTRIES) * 0.015,
              }}
            >
              <button
                type="button"
                className={selected ? "vantel-code-entry vantel-code-entry-open" : "vantel-code-entry"}
                title={entry ? entry.name : ".."}
                data-kind={entry === null ? "parent" : entry.isFolder ? "folder" : "file"}
                onClick={() => onPick(entry)}
              >
                <span className="vantel-code-entry-mark">{entry === null ? "←" : entry.isFolder ? "▸" : "◊"}</span>
                <span className="vantel-code-entry-name">{entry ? entry.name : ".."}</span>
              </button>
            </m.li>
          );
        })}
      </ul>
    </aside>
  );
});

/** Below this width an open file's editor would have fewer than 40 columns beside the explorer. */
export const EXPLORER_FOLD_WIDTH = 640;

/**
 * Folds the explorer when a file opens in a narrow panel, and when a panel
 * with a file open becomes narrow (another panel joined the row), so the
 * editor keeps its columns; the operator may show it again.
 */
function useFoldInNarrowPanel(wrap: RefObject<HTMLElement | null>, openPath: string | null, fold: (folded: boolean) => void) {
  const narrow = useRef(false);
  useEffect(() => {
    const el = wrap.current;
    if (!el || openPath === null) return;
    narrow.current = el.getBoundingClientRect().width < EXPLORER_FOLD_WIDTH;
    if (narrow.current) fold(true);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const now = el.getBoundingClientRect().width < EXPLORER_FOLD_WIDTH;
      if (now && !narrow.current) fold(true);
      narrow.current = now;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [wrap, openPath, fold]);
}

export default function CodeTab({ panelId }: PanelBodyProps) {
  const codeRoot = usePreferencesStore((s) => s.codeRoot);
  const [folder, setFolder] = useState(codeRoot);
  const [entries, setEntries] = useState<ExplorerEntry[]>([]);
  const [listing, setListing] = useState(false);
  const code = useCodeFile(panelId);
  const open = code.file;
  // The explorer can be folded away so that the editor has a narrow panel's whole width.
  const [explorerFolded, setExplorerFolded] = useState(false);
  const wrap = useRef<HTMLDivElement>(null);
  useFoldInNarrowPanel(wrap, open?.entry.path ?? null, setExplorerFolded);

  // A listing that comes back after the body has gone is dropped.
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Listing: only the newest request is applied; a refused or failed one
  // empties the list and leaves the folder and the code root as they were.
  const listed = useRef(0);
  // The newest request that has settled: while one is still on its way, the
  // folder it lists is not yet the folder shown.
  const settledTicket = useRef(0);
  const folderNow = useRef(folder);
  const list = useCallback(async (target: string) => {
    const ticket = ++listed.current;
    // The folder shown, listed again, changes in place: a line above its
    // entries would move them under the pointer of the click that brought the
    // focus back, and that click would be lost.
    if (target !== folderNow.current || settledTicket.current === 0) setListing(true);
    try {
      const found = await shellApi.readDir(listingPath(target));
      if (!mounted.current || ticket !== listed.current) return;
      setEntries(explorerEntries(target, found));
      folderNow.current = target;
      setFolder(target);
      usePreferencesStore.getState().setCodeRoot(target);
    } catch {
      if (!mounted.current || ticket !== listed.current) return;
      setEntries([]);
    } finally {
      if (ticket === listed.current) settledTicket.current = ticket;
      if (mounted.current && ticket === listed.current) setListing(false);
    }
  }, []);

  // Files made meanwhile (in the terminal, by a run) show when the operator
  // comes back to the panel or to the window: the folder is listed again.
  useEffect(() => {
    const el = wrap.current;
    if (!el) return;
    // Not while a listing is on its way: it may be for another folder, and
    // it shows the folder anew anyway.
    const refresh = () => {
      if (listed.current === settledTicket.current) void list(folderNow.current);
    };
    // From another element only: a focus that comes back from nowhere (the
    // element that held it was taken out, say by the listing itself) is no
    // return of the operator's.
    const onEnter = (event: FocusEvent) => {
      if (event.relatedTarget instanceof Node && !el.contains(event.relatedTarget)) refresh();
    };
    el.addEventListener("focusin", onEnter);
    window.addEventListener("focus", refresh);
    return () => {
      el.removeEventListener("focusin", onEnter);
      window.removeEventListener("focus", refresh);
    };
  }, [list]);

  const firstListing = useRef(true);
  useEffect(() => {
    if (!firstListing.current && codeRoot === folderNow.current) return;
    firstListing.current = false;
    void list(codeRoot);
  }, [codeRoot, list]);

  const fileOpen = open !== null;
  useEffect(() => {
    if (!fileOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.altKey || event.key.toLowerCase() !== "s") return;
      if (terminalKeeps(event)) return;
      event.preventDefault();
      void code.save();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fileOpen, code.save]);

  const attach = () => {
    const now = code.contents();
    if (!now) return;
    const { entry, text: content } = now;
    useChatContextStore.getState().add({
      kind: "file",
      id: makeAttachmentId("file"),
      path: entry.path,
      display: entry.name,
      content: truncateAttachment(content),
      bytes: content.length,
      pinned: false,
    });
    useTabsStore.getState().setActive("conversation");
    toast.success(`Attached ${entry.name} to chat`);
  };

  const pick = useCallback(
    (entry: ExplorerEntry | null) => {
      if (entry === null) void list(parentOf(folderNow.current));
      else if (entry.isFolder) void list(entry.path);
      else void code.open(entry);
    },
    [list, code.open],
  );

  const language = open ? languageOf(open.entry.name) : "plaintext";
  const explorerToggle = (
    <button
      type="button"
      className="vantel-code-explorer-toggle"
      title={explorerFolded ? "Show explorer" : "Hide explorer"}
      aria-label={explorerFolded ? "Show explorer" : "Hide explorer"}
      aria-expanded={!explorerFolded}
      onClick={() => setExplorerFolded((folded) => !folded)}
    >
      <IconFolder size={14} />
    </button>
  );
  return (
    <div
      ref={wrap}
      className="vantel-tab vantel-code-wrap"
      data-explorer={explorerFolded ? "folded" : "shown"}
      data-file={open ? "open" : "none"}
    >
      {!explorerFolded && (
        <Explorer folder={folder} entries={entries} listing={listing} openPath={open?.entry.path ?? null} onPick={pick} />
      )}
      <section className={open ? "vantel-code-main vantel-code-main-open" : "vantel-code-main"}>
        {open ? (
          <>
            <header className="vantel-code-header">
              {explorerToggle}
              <span className="vantel-code-file-name" title={open.entry.name}>
                {open.entry.name}
              </span>
              <span className="vantel-code-file-path" title={open.entry.path}>
                {open.entry.path}
              </span>
              <span className="vantel-code-header-end">
                {open.readable && open.writable === false && (
                  <span className="vantel-code-state vantel-code-state-readonly" title="You may not write this file">
                    Read-only
                  </span>
                )}
                {code.dirty && <span className="vantel-code-state vantel-code-state-dirty">Unsaved</span>}
                {code.saveState === "saved" && <span className="vantel-code-state vantel-code-state-saved">Saved</span>}
                {code.saveState === "error" && (
                  <span className="vantel-code-state vantel-code-state-error" title={code.failure}>
                    Save failed
                  </span>
                )}
                <span className="vantel-code-language">{language.toUpperCase()}</span>
                <button
                  type="button"
                  className="vantel-code-btn vantel-code-attach"
                  title="Attach this file to the next chat message"
                  onClick={attach}
                >
                  Attach to chat
                </button>
                <button
                  type="button"
                  className="vantel-code-btn vantel-code-save"
                  disabled={!code.dirty || code.saveState === "saving"}
                  onClick={() => void code.save()}
                >
                  {code.saveState === "saving" ? "Saving" : "Save"}
                </button>
              </span>
            </header>
            <CodeEditor
              documentKey={code.documentKey}
              doc={code.doc}
              language={language}
              name={open.entry.name}
              readOnly={!open.readable}
              onChange={code.edit}
            />
          </>
        ) : (
          <>
          <header className="vantel-code-header">{explorerToggle}</header>
          <div className="vantel-code-empty">
            <p className="vantel-empty-line">Select a file from the explorer.</p>
            <p className="vantel-code-hint">
              Draxe Code reads from ~/Projects through the file-system service and opens files in the code editor with
              syntax highlighting.
            </p>
          </div>
          </>
        )}
      </section>
    </div>
  );
}
