// One conversation in the list: title (renamed inline), preview, workspace
// chip, relative time and turn count, and the hover actions.
import { memo, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import type { Conversation } from "../../stores/conversations";
import { IconBolt, IconCopy, IconEdit, IconFolder, IconPin, IconTrash } from "../../ui/icons";
import { plainPreview, relativeTime, shortenWorkspacePath, titleParts } from "./listModel";

export interface RowActions {
  open(id: string): void;
  rename(conversation: Conversation, title: string): Promise<void>;
  togglePin(conversation: Conversation): void;
  editWorkspace(conversation: Conversation): void;
  openWorkspace(conversation: Conversation): void;
  editSystemPrompt(conversation: Conversation): void;
  copyMarkdown(conversation: Conversation): void;
  remove(conversation: Conversation): void;
}

function Action({ title, onClick, className, children }: { title: string; onClick: () => void; className?: string; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className={className}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

/** The title, cut where it must be but for a fork's mark, which shows whole. */
function TitleText({ title }: { title: string }) {
  const [base, suffix] = titleParts(title);
  if (!suffix) return title;
  return (
    <span className="vantel-crow-title-fork">
      <span className="vantel-crow-title-text">{base}</span>
      <span className="vantel-crow-title-mark">{suffix}</span>
    </span>
  );
}

export const ConversationRow = memo(function ConversationRow({
  conversation: c,
  active,
  contentMatch,
  editing,
  setEditing,
  home,
  now,
  actions,
}: {
  conversation: Conversation;
  active: boolean;
  contentMatch: boolean;
  editing: boolean;
  setEditing: (id: string | null) => void;
  home: string | null;
  now: number;
  actions: RowActions;
}) {
  const [draft, setDraft] = useState(c.title);
  const committing = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!editing) return;
    setDraft(c.title);
    committing.current = false;
    requestAnimationFrame(() => field.current?.focus());
  }, [editing, c.title]);

  const commit = async () => {
    if (committing.current) return;
    committing.current = true;
    try {
      await actions.rename(c, draft.trim() || "Untitled");
      setEditing(null);
    } catch {
      // a failed rename stays in edit mode
      committing.current = false;
    }
  };
  const chipClick = (event: MouseEvent) => {
    event.stopPropagation();
    if (event.altKey) actions.editWorkspace(c);
    else actions.openWorkspace(c);
  };
  const prompt = c.system_prompt ?? "";

  return (
    <div
      className={`vantel-crow${active ? " vantel-crow-active" : ""}`}
      data-id={c.id}
      aria-current={active ? "true" : undefined}
      onClick={() => !editing && actions.open(c.id)}
    >
      <span className="vantel-crow-pin">{c.pinned && (
          <span title="Pinned">
            <IconPin size={10} />
          </span>
        )}</span>
      <div className="vantel-crow-main">
        <div className="vantel-crow-title" onDoubleClick={() => setEditing(c.id)}>
          {editing ? (
            <input
              ref={field}
              value={draft}
              aria-label="Conversation title"
              onClick={(event) => event.stopPropagation()}
              onChange={(event) => setDraft(event.target.value)}
              onBlur={() => void commit()}
              onKeyDown={(event) => {
                if (event.key === "Enter") {
                  event.preventDefault();
                  void commit();
                } else if (event.key === "Escape") {
                  event.preventDefault();
                  committing.current = true;
                  setEditing(null);
                }
              }}
            />
          ) : (
            <TitleText title={c.title} />
          )}
        </div>
        <div className="vantel-crow-preview">
          <span className="vantel-crow-preview-text">{c.preview ? plainPreview(c.preview) : <em>empty</em>}</span>
          {contentMatch && (
            <span className="vantel-crow-match" title="Matched in conversation content">
              {" "}
              · content match
            </span>
          )}
        </div>
        {c.workspace_path && (
          <button
            type="button"
            className="vantel-crow-chip"
            title={`Workspace: ${c.workspace_path} · click to open in Code · ⌥-click to edit`}
            onClick={chipClick}
          >
            <IconFolder size={9} />
            {shortenWorkspacePath(c.workspace_path, home)}
          </button>
        )}
      </div>
      <div className="vantel-crow-right">
        <span>{relativeTime(c.updated_at, now)}</span>
        <span className="vantel-crow-count">{c.turn_count}</span>
      </div>
      <div className="vantel-crow-actions">
        <Action title={c.pinned ? "Unpin" : "Pin"} onClick={() => actions.togglePin(c)}>
          <IconPin size={11} />
        </Action>
        <Action title="Rename" onClick={() => setEditing(c.id)}>
          <IconEdit size={11} />
        </Action>
        <Action title={c.workspace_path ? "Change workspace" : "Set workspace"} onClick={() => actions.editWorkspace(c)}>
          <IconFolder size={11} />
        </Action>
        <Action
          title={prompt ? `System prompt set (${prompt.length} chars) · click to edit` : "Set per-conversation system prompt"}
          className={prompt ? "vantel-crow-prompt-set" : undefined}
          onClick={() => actions.editSystemPrompt(c)}
        >
          <IconBolt size={11} />
        </Action>
        <Action title="Copy as markdown" onClick={() => actions.copyMarkdown(c)}>
          <IconCopy size={11} />
        </Action>
        <Action title="Delete" className="vantel-crow-delete" onClick={() => actions.remove(c)}>
          <IconTrash size={11} />
        </Action>
      </div>
    </div>
  );
});
