// The Conversation tab's sidebar: the conversations grouped by pinning and by
// day, a filter with a full-text content search, and the per-conversation
// actions. It stays mounted whatever the tab and draws itself on the
// Conversation tab only; the App starts the conversation services it uses.
// Where the shell cannot stand it beside the panels, the shell gives it a
// drawer to lie in: the same list, which folds again on a pick or Escape.
// Only the rows in and near view are drawn: a store of thousands of
// conversations costs the page what a screenful does.
import { useCallback, useEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { errorText } from "../../ipc/errors";
import { shellApi } from "../../ipc/shell";
import { useConversationsStore, type Conversation } from "../../stores/conversations";
import { useDraftsStore } from "../../stores/drafts";
import { usePreferencesStore } from "../../stores/preferences";
import { useTabsStore } from "../../stores/tabs";
import { Eyebrow } from "../../ui/Eyebrow";
import { IconClose, IconPlus, IconSearch } from "../../ui/icons";
import { keyTip } from "../../ui/keyLabel";
import { TextInput } from "../../ui/TextInput";
import { toast } from "../../ui/toastStore";
import "../chat.css";
import { focusComposer } from "../composerFocus";
import { dialogs } from "../ConversationView";
import { discardRunOf, pageStores } from "../session";
import { stopChat } from "../stopChat";
import { copyConversationMarkdown, openConversation, openNewConversation } from "./conversations";
import { ConversationRow, type RowActions } from "./ConversationRow";
import { OUTSIDE_HOME, codeRootFor, filterMatch, filterText, groupConversations, type FilterMatch, type GroupLabel } from "./listModel";

export const SEARCH_DELAY_MS = 200;
export const SEARCH_LIMIT = 100;
export const LIST_PAINTED_MARK = "vantel:list-painted";

// Heights to place rows before they are measured; each drawn row is measured.
const LABEL_HEIGHT = 33;
const ROW_HEIGHT = 53;
const CHIP_ROW_HEIGHT = 69;
const OVERSCAN = 10;

type ListItem =
  | { kind: "label"; key: string; label: GroupLabel }
  | { kind: "row"; key: string; conversation: Conversation; match: FilterMatch };

/** The groups as one run of labels and rows, the order they are drawn in. */
function flatten(list: readonly Conversation[], filter: string, hits: ReadonlySet<string>, now: number): ListItem[] {
  const matches = new Map<string, FilterMatch>();
  const passing = list.filter((c) => {
    const match = filterMatch(c, filter, hits);
    matches.set(c.id, match);
    return match !== "none";
  });
  const items: ListItem[] = [];
  for (const group of groupConversations(passing, now)) {
    items.push({ kind: "label", key: `group:${group.label}`, label: group.label });
    for (const c of group.items) items.push({ kind: "row", key: c.id, conversation: c, match: matches.get(c.id)! });
  }
  return items;
}

// Marks, once, the end of the first frame that shows the hydrated list.
function markListPainted() {
  if (performance.getEntriesByName(LIST_PAINTED_MARK).length > 0) return;
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (performance.getEntriesByName(LIST_PAINTED_MARK).length === 0) performance.mark(LIST_PAINTED_MARK);
    }),
  );
}

/** The conversation ids whose turns hold the filter text; searched after 2 characters, 200 ms after the last change. */
function useContentHits(filter: string): Set<string> {
  const [hits, setHits] = useState<Set<string>>(() => new Set());
  const text = filter.trim();
  useEffect(() => {
    if (text.length < 2) {
      setHits(new Set());
      return;
    }
    let current = true;
    const timer = setTimeout(() => {
      useConversationsStore
        .getState()
        .search(text, SEARCH_LIMIT, "list")
        .then(
          (found) => (Array.isArray(found) ? new Set(found.map((hit) => hit.conversation_id)) : new Set<string>()),
          () => new Set<string>(),
        )
        .then((ids) => current && setHits(ids));
    }, SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [text]);
  return hits;
}

function useHomeDir(): string | null {
  const [home, setHome] = useState<string | null>(null);
  useEffect(() => {
    shellApi.homeDir().then(
      (dir) => typeof dir === "string" && setHome(dir.replace(/\/+$/, "")),
      () => {},
    );
  }, []);
  return home;
}

export interface ConversationListProps {
  /** The element the list lies in as a drawer; null (or absent) while it stands in its column. */
  drawer?: HTMLElement | null;
  /** Grows each time the list is to take the keyboard focus: its filter field gets it. */
  focusTicket?: number;
  /** Folds the drawer: after a pick (a conversation opened or made) and on Escape. */
  onFold?: () => void;
}

export function ConversationList({ drawer = null, focusTicket = 0, onFold }: ConversationListProps) {
  const list = useConversationsStore((state) => state.list);
  const activeId = useConversationsStore((state) => state.activeId);
  const ready = useConversationsStore((state) => state.ready);
  const shown = useTabsStore((state) => state.active === "conversation");
  const [filter, setFilter] = useState("");
  const [editing, setEditing] = useState<string | null>(null);
  const hits = useContentHits(filter);
  const home = useHomeDir();
  const homeRef = useRef(home);
  homeRef.current = home;
  const onFoldRef = useRef(onFold);
  onFoldRef.current = onFold;
  const filterField = useRef<HTMLInputElement>(null);

  // The filter field takes the focus when asked for it, once the list is
  // drawn where the operator sees it (a drawer's element comes a render later).
  const focused = useRef(0);
  useEffect(() => {
    const field = filterField.current;
    if (!shown || focusTicket === focused.current || !field || field.getClientRects().length === 0) return;
    focused.current = focusTicket;
    field.focus();
  }, [shown, focusTicket, drawer]);

  const actions = useMemo<RowActions>(
    () => ({
      open: (id) => {
        void openConversation(id);
        onFoldRef.current?.();
      },
      rename: (c, title) =>
        useConversationsStore
          .getState()
          .rename(c.id, title)
          .catch((error: unknown) => {
            toast.error(`Rename failed: ${errorText(error)}`);
            throw error;
          }),
      togglePin: (c) =>
        void useConversationsStore
          .getState()
          .setPinned(c.id, !c.pinned)
          .catch((error: unknown) => toast.error(`Pin failed: ${errorText(error)}`)),
      editWorkspace(c) {
        const answer = dialogs.prompt("Workspace path for this conversation (empty to clear):", c.workspace_path ?? "");
        if (answer === null) return;
        const path = answer.trim();
        useConversationsStore
          .getState()
          .setWorkspacePath(c.id, path || null)
          .then(
            () => toast.info(path ? `Workspace set to ${path}` : "Workspace cleared"),
            (error) => toast.error(`Failed: ${errorText(error)}`),
          );
      },
      openWorkspace(c) {
        if (!c.workspace_path) return;
        const root = codeRootFor(c.workspace_path, homeRef.current);
        if (root === null) {
          toast.error(OUTSIDE_HOME);
          return;
        }
        usePreferencesStore.getState().setCodeRoot(root);
        useTabsStore.getState().setActive("code");
        toast.info(`Code tab opened to ${root}`);
      },
      editSystemPrompt(c) {
        const answer = dialogs.prompt(
          `System prompt for "${c.title}" (empty to clear, prepended to every send in this conversation):`,
          c.system_prompt ?? "",
        );
        if (answer === null) return;
        const text = answer.trim();
        useConversationsStore
          .getState()
          .setSystemPrompt(c.id, text || null)
          .then(
            () => toast.info(text ? `Conversation system prompt set (${text.length} chars)` : "Conversation system prompt cleared"),
            (error) => toast.error(`Failed: ${errorText(error)}`),
          );
      },
      copyMarkdown: (c) => void copyConversationMarkdown(c),
      remove(c) {
        if (!dialogs.confirm(`Delete "${c.title}"? This cannot be undone.`)) return;
        // A run streaming into it is stopped first; nothing of it is stored,
        // and the stop says nothing beside the delete's own notice.
        if (discardRunOf(pageStores, c.id)) void stopChat(pageStores, "quiet");
        useDraftsStore.getState().forget(c.id);
        useConversationsStore
          .getState()
          .remove(c.id)
          .then(
            () => toast.info("Conversation deleted"),
            (error: unknown) => toast.error(`Delete failed: ${errorText(error)}`),
          );
      },
    }),
    [],
  );

  const createNew = useCallback(() => {
    openNewConversation().then(
      (fresh) => {
        toast.info(`New conversation · ${fresh.title}`);
        focusComposer();
      },
      (error: unknown) => toast.error(`New conversation failed: ${errorText(error)}`),
    );
    // At once too: the operator may start typing before the store answers.
    focusComposer({ now: true });
    onFoldRef.current?.();
  }, []);

  // Escape folds the drawer, and goes no further (not to a panel behind it);
  // a field that takes Escape itself (a title being renamed) keeps it.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented || drawer === null) return;
    event.preventDefault();
    event.stopPropagation();
    onFoldRef.current?.();
  };

  if (!shown) return null;

  const aside = (
    <aside
      className={drawer ? "vantel-clist vantel-clist-drawn" : "vantel-clist"}
      aria-label="Conversations"
      data-ready={ready}
      data-place={drawer ? "drawer" : "column"}
      onKeyDown={onKeyDown}
    >
      <div className="vantel-clist-head">
        <Eyebrow>Threads · Conversations</Eyebrow>
        <button
          type="button"
          className="vantel-clist-new"
          title={`New conversation (${keyTip("N")})`}
          // The focus stays where it was (the composer, most often): the
          // keys typed next are the new conversation's question.
          onMouseDown={(event) => event.preventDefault()}
          onClick={createNew}
        >
          <IconPlus size={14} />
        </button>
      </div>
      <div className="vantel-clist-filter">
        <TextInput
          ref={filterField}
          leading={<IconSearch size={12} />}
          placeholder="Filter"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
          trailing={
            filter ? (
              <button type="button" title="Clear filter" onClick={() => setFilter("")}>
                <IconClose size={11} />
              </button>
            ) : undefined
          }
        />
      </div>
      <ConversationRows
        list={list}
        filter={filter}
        hits={hits}
        activeId={activeId}
        ready={ready}
        editing={editing}
        setEditing={setEditing}
        home={home}
        actions={actions}
      />
    </aside>
  );
  return drawer ? createPortal(aside, drawer) : aside;
}

function ConversationRows({
  list,
  filter,
  hits,
  activeId,
  ready,
  editing,
  setEditing,
  home,
  actions,
}: {
  list: readonly Conversation[];
  filter: string;
  hits: ReadonlySet<string>;
  activeId: string | null;
  ready: boolean;
  editing: string | null;
  setEditing: (id: string | null) => void;
  home: string | null;
  actions: RowActions;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const now = Date.now();
  const items = flatten(list, filter, hits, now);
  const itemsRef = useRef(items);
  itemsRef.current = items;
  // The row holding the keyboard focus and the row being renamed stay drawn
  // while scrolled out of view, so neither loses its field or its focus.
  const [focused, setFocused] = useState<string | null>(null);
  const kept = useRef<number[]>([]);
  kept.current = [focused, editing].flatMap((id) => {
    const at = id === null ? -1 : items.findIndex((item) => item.key === id);
    return at < 0 ? [] : [at];
  });
  const rangeExtractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    if (!kept.current.some((at) => !indexes.includes(at))) return indexes;
    return [...new Set([...indexes, ...kept.current])].sort((a, b) => a - b);
  }, []);

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: (index) => {
      const item = itemsRef.current[index];
      if (item.kind === "label") return LABEL_HEIGHT;
      return item.conversation.workspace_path ? CHIP_ROW_HEIGHT : ROW_HEIGHT;
    },
    getItemKey: (index) => itemsRef.current[index].key,
    overscan: OVERSCAN,
    rangeExtractor,
    // The column's usual size, so the first frame already holds rows.
    initialRect: { width: 248, height: 800 },
  });

  // A conversation made active elsewhere (the palette, the keys, a fork) is
  // brought into view.
  const activeIndex = activeId === null ? -1 : items.findIndex((item) => item.key === activeId);
  const shownActive = useRef<string | null>(null);
  useEffect(() => {
    if (activeId === shownActive.current || activeIndex < 0) return;
    shownActive.current = activeId;
    virtualizer.scrollToIndex(activeIndex, { align: "auto" });
  }, [activeId, activeIndex, virtualizer]);

  useEffect(() => {
    if (ready) markListPainted();
  }, [ready]);

  const onFocus = (event: FocusEvent) => {
    const row = (event.target as HTMLElement).closest<HTMLElement>("[data-key]");
    setFocused(row?.dataset.key ?? null);
  };
  const onBlur = (event: FocusEvent) => {
    if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(null);
  };

  return (
    <div className="vantel-clist-scroll" ref={scroller} onFocus={onFocus} onBlur={onBlur}>
      {items.length === 0 ? (
        <p className="vantel-clist-empty">{filterText(filter) ? "No matches" : "No conversations yet"}</p>
      ) : (
        <div className="vantel-clist-rows" style={{ height: virtualizer.getTotalSize() }}>
          {virtualizer.getVirtualItems().map((slot) => {
            const item = items[slot.index];
            return (
              <div
                key={slot.key}
                ref={virtualizer.measureElement}
                className="vantel-clist-slot"
                data-index={slot.index}
                data-key={item.key}
                style={{ transform: `translateY(${slot.start}px)` }}
              >
                {item.kind === "label" ? (
                  <div className="vantel-clist-group-label" data-group={item.label}>
                    {item.label}
                  </div>
                ) : (
                  <ConversationRow
                    conversation={item.conversation}
                    active={item.key === activeId}
                    contentMatch={item.match === "content"}
                    editing={editing === item.key}
                    setEditing={setEditing}
                    home={home}
                    now={now}
                    actions={actions}
                  />
                )}
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
