// The Conversation tab's sidebar: the conversations grouped by pinning and by
// day, a filter with a full-text content search, and the per-conversation
// actions. It stays mounted whatever the tab and draws itself on the
// Conversation tab only; the App starts the conversation services it uses.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../ipc/errors";
import { shellApi } from "../../ipc/shell";
import { useConversationsStore, type Conversation } from "../../stores/conversations";
import { usePreferencesStore } from "../../stores/preferences";
import { useTabsStore } from "../../stores/tabs";
import { Eyebrow } from "../../ui/Eyebrow";
import { IconClose, IconPlus, IconSearch } from "../../ui/icons";
import { TextInput } from "../../ui/TextInput";
import { toast } from "../../ui/toastStore";
import "../chat.css";
import { copyText } from "../clipboard";
import { dialogs } from "../ConversationView";
import { openConversation } from "./conversations";
import { ConversationRow, type RowActions } from "./ConversationRow";
import { OUTSIDE_HOME, codeRootFor, filterMatch, filterText, groupConversations } from "./listModel";

export const SEARCH_DELAY_MS = 200;
export const SEARCH_LIMIT = 100;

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
        .search(text, SEARCH_LIMIT)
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

export function ConversationList() {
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

  const actions = useMemo<RowActions>(
    () => ({
      open: (id) => void openConversation(id),
      rename: (c, title) => useConversationsStore.getState().rename(c.id, title),
      togglePin: (c) => void useConversationsStore.getState().setPinned(c.id, !c.pinned).catch(() => {}),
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
        useConversationsStore
          .getState()
          .remove(c.id)
          .then(
            () => toast.info("Conversation deleted"),
            () => {},
          );
      },
    }),
    [],
  );

  const createNew = useCallback(() => {
    useConversationsStore
      .getState()
      .create()
      .then(
        (fresh) => toast.info(`New conversation · ${fresh.title}`),
        () => {},
      );
  }, []);

  if (!shown) return null;
  const now = Date.now();
  const passing = list.filter((c) => filterMatch(c, filter, hits) !== "none");
  const groups = groupConversations(passing, now);

  return (
    <aside className="vantel-clist" aria-label="Conversations" data-ready={ready}>
      <div className="vantel-clist-head">
        <Eyebrow>Threads · Conversations</Eyebrow>
        <button type="button" className="vantel-clist-new" title="New conversation (Cmd+N)" onClick={createNew}>
          <IconPlus size={14} />
        </button>
      </div>
      <div className="vantel-clist-filter">
        <TextInput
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
      <div className="vantel-clist-scroll">
        {groups.length === 0 ? (
          <p className="vantel-clist-empty">{filterText(filter) ? "No matches" : "No conversations yet"}</p>
        ) : (
          groups.map((group) => (
            <section key={group.label} className="vantel-clist-group" data-group={group.label}>
              <div className="vantel-clist-group-label">{group.label}</div>
              {group.items.map((c) => (
                <ConversationRow
                  key={c.id}
                  conversation={c}
                  active={c.id === activeId}
                  contentMatch={filterMatch(c, filter, hits) === "content"}
                  editing={editing === c.id}
                  setEditing={setEditing}
                  home={home}
                  now={now}
                  actions={actions}
                />
              ))}
            </section>
          ))
        )}
      </div>
    </aside>
  );
}

/** Puts a conversation on the clipboard as Markdown. */
export async function copyConversationMarkdown(c: Conversation): Promise<void> {
  try {
    const text = await useConversationsStore.getState().formatAsMarkdown(c.id);
    await copyText(text);
    toast.success(`Copied "${c.title}" as markdown`);
  } catch (error) {
    toast.error(`Export failed: ${errorText(error)}`);
  }
}
