// The command palette: every shell action and recent conversation by name,
// and text found in past conversations. A fresh body mounts at each opening,
// so the query, the selection and the hits start empty every time.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useBookmarksStore } from "../../stores/bookmarks";
import { useConversationsStore, type SearchHit } from "../../stores/conversations";
import { VARIANT_ROSTER } from "../../stores/variants";
import { IconChevronRight, IconSearch } from "../../ui/icons";
import { Modal } from "../../ui/Modal";
import { TextInput } from "../../ui/TextInput";
import {
  HIT_DELAY_MS,
  HIT_LIMIT,
  HIT_MIN_CHARS,
  buildCommands,
  filterCommands,
  hitCommand,
  type PaletteCommand,
} from "./commands";
import { focusComposer } from "../../chat/composerFocus";
import { usePaletteStore } from "./dialogStores";
import "./palette.css";

export const FOCUS_DELAY_MS = 30;

/**
 * The content hits for a query: cleared at once under two characters, else
 * searched after a pause. An answer for a query that is no longer the
 * current one is dropped.
 */
const NO_HITS: readonly PaletteCommand[] = [];

function useContentHits(query: string): readonly PaletteCommand[] {
  const [hits, setHits] = useState<readonly PaletteCommand[]>(NO_HITS);
  const current = useRef(0);
  useEffect(() => {
    const asked = ++current.current;
    if (query.length < HIT_MIN_CHARS) {
      setHits(NO_HITS);
      return;
    }
    const timer = setTimeout(() => {
      useConversationsStore
        .getState()
        .search(query, HIT_LIMIT, "palette")
        .then(
          (found: SearchHit[]) => {
            if (asked !== current.current) return;
            const now = Date.now();
            setHits((Array.isArray(found) ? found : []).slice(0, HIT_LIMIT).map((hit) => hitCommand(hit, now)));
          },
          () => {
            if (asked === current.current) setHits(NO_HITS);
          },
        );
    }, HIT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query]);
  // An unmounted body (the palette closed) must drop whatever is still on its way.
  useEffect(
    () => () => {
      current.current += 1;
    },
    [],
  );
  return hits;
}

interface RowProps {
  command: PaletteCommand;
  selected: boolean;
  onPoint(command: PaletteCommand): void;
  onRun(command: PaletteCommand): void;
}

/**
 * One row. It knows neither its position nor the query, and its handlers
 * stay the same object for the body's life, so a key press renders only the
 * rows that enter the list or change selection.
 */
const PaletteRow = memo(function PaletteRow({ command, selected, onPoint, onRun }: RowProps) {
  return (
    <div
      role="option"
      aria-selected={selected}
      data-id={command.id}
      className={selected ? "vantel-palette-row vantel-palette-row-selected" : "vantel-palette-row"}
      onMouseMove={() => {
        if (!selected) onPoint(command);
      }}
      onClick={() => onRun(command)}
    >
      <span className="vantel-palette-category">{command.category}</span>
      <span className="vantel-palette-label">{command.label}</span>
      <span className="vantel-palette-end">
        {command.hint !== undefined && <span className="vantel-palette-hint">{command.hint}</span>}
        <IconChevronRight size={12} />
      </span>
    </div>
  );
});

function PaletteBody({ close }: { close: () => void }) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const conversations = useConversationsStore((state) => state.list);
  const bookmarks = useBookmarksStore((state) => state.items);
  const commands = useMemo(
    () => buildCommands({ conversations, bookmarks, variants: VARIANT_ROSTER }),
    [conversations, bookmarks],
  );
  const trimmed = query.trim();
  const hits = useContentHits(trimmed);
  const rows = useMemo(() => [...filterCommands(commands, query), ...hits], [commands, query, hits]);
  // A list that shrank below the selection selects its last row.
  const index = rows.length === 0 ? 0 : Math.min(selected, rows.length - 1);

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  useEffect(() => {
    if (selected !== index) setSelected(index);
  }, [selected, index]);
  useEffect(() => {
    list.current?.children[index]?.scrollIntoView({ block: "nearest" });
  }, [index]);

  // The rows' handlers read the latest list and close through refs, so that
  // they can stay one object each.
  const latest = useRef({ rows, close });
  latest.current = { rows, close };
  const run = useCallback((command: PaletteCommand | undefined) => {
    if (!command) return;
    latest.current.close();
    // On the next turn, after the dialog has begun to close.
    setTimeout(() => command.run(), 0);
  }, []);
  const point = useCallback((command: PaletteCommand) => {
    const at = latest.current.rows.indexOf(command);
    if (at >= 0) setSelected(at);
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown") setSelected(Math.min(index + 1, Math.max(rows.length - 1, 0)));
    else if (event.key === "ArrowUp") setSelected(Math.max(index - 1, 0));
    else if (event.key === "Enter") run(rows[index]);
    else return;
    event.preventDefault();
  };

  return (
    <div className="vantel-palette" onKeyDown={onKeyDown}>
      <div className="vantel-palette-search">
        <TextInput
          ref={input}
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          placeholder="Search commands…"
          aria-label="Search commands"
          aria-controls="vantel-palette-list"
          leading={<IconSearch size={14} />}
        />
      </div>
      <div className="vantel-palette-list" id="vantel-palette-list" role="listbox" aria-label="Commands" ref={list}>
        {rows.length === 0 ? (
          <div className="vantel-palette-empty">No commands match "{query}"</div>
        ) : (
          rows.map((command, i) => <PaletteRow key={command.id} command={command} selected={i === index} onPoint={point} onRun={run} />)
        )}
      </div>
      <div className="vantel-palette-footer">
        <span>↑↓ navigate</span>
        <span>↵ run</span>
        <span>esc close</span>
      </div>
    </div>
  );
}

export function CommandPalette() {
  const open = usePaletteStore((state) => state.open);
  const set = usePaletteStore((state) => state.set);
  // Each opening gets a body of its own, even while the last one still fades out.
  const opening = usePaletteStore((state) => state.openings);
  return (
    <Modal
      open={open}
      onClose={() => set(false)}
      // Opened with the focus nowhere: closing it leads to where the operator types.
      focusFallback={focusComposer}
      width={620}
      label="Command palette"
    >
      <PaletteBody key={opening} close={() => set(false)} />
    </Modal>
  );
}
