// The lower half of a Conversation panel: the message field with prompt
// recall, the attachment chips, plan mode, and send or, while a run is going,
// stop.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { AnimatePresence, m } from "motion/react";
import { useChatStore } from "../stores/chat";
import { useChatRunStore } from "../stores/chatRun";
import { DEFAULT_TITLE, useConversationsStore } from "../stores/conversations";
import { useDraftsStore } from "../stores/drafts";
import { useChatContextStore, useFilePickerStore, type Attachment } from "../stores/chatContext";
import { usePolicyStore } from "../stores/policy";
import { IconClose } from "../ui/icons";
import { motionDuration, motionEase, motionOffset } from "../ui/motion";
import "./chat.css";
import { focusAtEnd, useFocusAfterRun } from "./composerFocus";
import { composerKey, keyConversation } from "./draftSync";
import { runInProgress } from "./reduce";
import type { SendRequest } from "./sendPipeline";
import { stopChat } from "./stopChat";

export const COMPOSER_MAX_HEIGHT = 160;

const KIND_TAG: Record<Attachment["kind"], string> = { file: "file", terminal: "term", snippet: "snip" };

export function chipLabel(attachment: Attachment): string {
  switch (attachment.kind) {
    case "file":
      return attachment.display;
    case "terminal":
      return `terminal · ${attachment.lines} lines`;
    case "snippet":
      return `snippet · ${attachment.content.length}b`;
  }
}

export function composerPlaceholder(running: boolean, attached: number): string {
  if (running) return "DraxeLM is thinking...";
  if (attached > 0) return `Message with ${attached} attached…`;
  return "Message DraxeLM…  ( @ to attach )";
}

/** Where prompt recall goes on Up or Down; null when the key is not for recall. */
export function recall(
  key: "ArrowUp" | "ArrowDown",
  history: readonly string[],
  index: number,
  text: string,
): { index: number; text: string } | null {
  if (key === "ArrowUp") {
    if (!history.length) return null;
    if (index === -1 && text !== "") return null;
    const next = index === -1 ? history.length - 1 : Math.max(0, index - 1);
    return { index: next, text: history[next] };
  }
  if (index === -1) return null;
  if (index >= history.length - 1) return { index: -1, text: "" };
  return { index: index + 1, text: history[index + 1] };
}

const PaperClip = () => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" aria-hidden="true">
    <path d="M20 11.5l-8.2 8.2a5 5 0 0 1-7.1-7.1l8.6-8.6a3.3 3.3 0 0 1 4.7 4.7l-8.5 8.5a1.7 1.7 0 0 1-2.4-2.4l7.8-7.8" />
  </svg>
);
const Square = () => (
  <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true">
    <rect x="5" y="5" width="14" height="14" rx="2" fill="currentColor" />
  </svg>
);
const Arrow = () => (
  <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
    <path d="M12 19V5M5.5 11.5L12 5l6.5 6.5" />
  </svg>
);

/** The draft the composer stands for: where what is typed now belongs. */
export function useComposerKey(): string {
  const opening = useDraftsStore((state) => state.opening);
  const moved = useDraftsStore((state) => state.moved);
  const activeId = useConversationsStore((state) => state.activeId);
  return composerKey({ opening, moved }, activeId);
}

/**
 * The conversation whose run is in progress when it is not the composer's;
 * null otherwise, and once that run's session has ended: a send then waits
 * for its last events instead of being held back.
 */
function useRunElsewhere(conversation: string | null): string | null {
  return useChatRunStore((state) =>
    runInProgress(state.run) &&
    (state.run.conversationId !== conversation || state.run.discarded === true) &&
    !(state.run.finished && !state.run.discarded)
      ? (state.run.conversationId ?? "")
      : null,
  );
}

/** Where the run in progress is, with a way there and a way to stop it; a send here waits for its end. */
function RunElsewhere({ conversationId }: { conversationId: string }) {
  const title = useConversationsStore((state) => state.list.find((entry) => entry.id === conversationId)?.title ?? null);
  const discarded = useChatRunStore((state) => state.run?.discarded === true);
  if (discarded || (conversationId && title === null)) {
    return (
      <div className="vantel-composer-busy" role="status">
        <span>Stopping the run of a deleted conversation…</span>
      </div>
    );
  }
  return (
    <div className="vantel-composer-busy" role="status">
      <span>A run is in progress in "{title ?? DEFAULT_TITLE}"</span>
      <button
        type="button"
        className="vantel-composer-busy-action"
        disabled={!conversationId}
        onClick={() => useConversationsStore.setState({ activeId: conversationId })}
      >
        Go there
      </button>
      <button type="button" className="vantel-composer-busy-action" onClick={() => void stopChat()}>
        Stop it
      </button>
    </div>
  );
}

export function Composer({ onSend }: { onSend: (text: string, request?: SendRequest) => void | Promise<unknown> }) {
  // The composer stands for the conversation the operator asked for last,
  // which the screen may not show yet: its text and its run are that one's.
  const key = useComposerKey();
  const conversation = keyConversation(key);
  const shown = useChatRunStore((state) => state.shownId === conversation);
  const screenRunning = useChatStore((state) => state.status === "running") && shown;
  // The run sent from this conversation that has not ended its session yet
  // counts as running here too; one whose session has ended no longer does,
  // while its stream's last end is on its way.
  const ownRun = useChatRunStore(
    (state) =>
      runInProgress(state.run) &&
      conversation !== null &&
      state.run.conversationId === conversation &&
      !state.run.finished &&
      (!state.run.streaming || !shown),
  );
  const running = screenRunning || ownRun;
  const elsewhere = useRunElsewhere(conversation);
  const history = useChatStore((state) => state.promptHistory);
  const pinned = useChatContextStore((state) => state.pinned);
  const pending = useChatContextStore((state) => state.pending);
  const remove = useChatContextStore((state) => state.remove);
  const unpinFile = useChatContextStore((state) => state.unpinFile);
  const planMode = usePolicyStore((state) => state.planMode);
  const togglePlanMode = usePolicyStore((state) => state.togglePlanMode);
  const openPicker = useFilePickerStore((state) => state.set);
  const text = useDraftsStore((state) => state.drafts[key]?.text ?? "");
  // A change is written to the draft this rendering showed, the one the field's
  // text came from, whatever the composer stands for by the time it arrives.
  const setText = (value: string) => useDraftsStore.getState().setText(key, value);
  const [index, setIndex] = useState(-1);
  // A send pressed and not started yet: a second Enter does not send it again.
  const sending = useRef(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const attached = pinned.length + pending.length;

  useEffect(() => {
    if (area.current) focusAtEnd(area.current);
  }, []);
  useFocusAfterRun(area, running);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, COMPOSER_MAX_HEIGHT)}px`;
  }, [text]);

  const send = () => {
    const trimmed = text.trim();
    if (!trimmed || running || elsewhere !== null || sending.current) return;
    sending.current = true;
    const typed = text;
    // The text stays in the composer until the question is the
    // conversation's; a send that does not start leaves it there.
    const onAccepted = () => {
      const drafts = useDraftsStore.getState();
      drafts.takeSent(composerKey(drafts, useConversationsStore.getState().activeId), typed);
      setIndex(-1);
    };
    void Promise.resolve(onSend(trimmed, { from: key, onAccepted })).finally(() => {
      sending.current = false;
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    // An input method still composing owns Enter and the arrows.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      send();
      return;
    }
    if (event.key === "@" && text === "") {
      event.preventDefault();
      openPicker(true);
      return;
    }
    if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      const recalled = index !== -1 && text !== history[index] ? null : recall(event.key, history, index, text);
      if (!recalled) return;
      event.preventDefault();
      setIndex(recalled.index);
      setText(recalled.text);
    }
  };

  const chips = [...pinned, ...pending];
  return (
    <m.div
      className="vantel-composer"
      initial={{ opacity: 0, y: motionOffset.rise }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: motionDuration.smooth, ease: motionEase.snap }}
    >
      <AnimatePresence initial={false}>
        {chips.length > 0 && (
          <m.div
            className="vantel-composer-chips"
            initial={{ height: 0, opacity: 0 }}
            animate={{ height: "auto", opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: motionDuration.quick, ease: motionEase.snap }}
          >
            {chips.map((attachment, position) => {
              const isPinned = attachment.kind === "file" && attachment.pinned;
              return (
                <span
                  key={`${attachment.kind}:${attachment.display}:${position}`}
                  className={`vantel-chip${isPinned ? " vantel-chip-pinned" : ""}`}
                  title={attachment.kind === "file" ? attachment.path : attachment.display}
                  data-kind={attachment.kind}
                >
                  <span className="vantel-chip-kind">{KIND_TAG[attachment.kind]}</span>
                  <span className="vantel-chip-label">{chipLabel(attachment)}</span>
                  <button
                    type="button"
                    title={isPinned ? "Unpin" : "Remove"}
                    onClick={() => (isPinned && attachment.kind === "file" ? unpinFile(attachment.path) : remove(attachment.id))}
                  >
                    <IconClose size={10} />
                  </button>
                </span>
              );
            })}
          </m.div>
        )}
      </AnimatePresence>
      {elsewhere !== null && <RunElsewhere conversationId={elsewhere} />}
      <div className="vantel-composer-row">
        <button type="button" className="vantel-composer-btn" title="Attach file (@)" disabled={running} onClick={() => openPicker(true)}>
          <PaperClip />
        </button>
        <button
          type="button"
          className={`vantel-composer-btn${planMode ? " vantel-composer-plan-on" : ""}`}
          aria-pressed={planMode}
          title={
            planMode
              ? "Plan mode ON · agent will draft a plan first and wait for 'execute'"
              : "Plan mode OFF · click to require a plan before tool execution"
          }
          disabled={running}
          onClick={togglePlanMode}
        >
          PLAN
        </button>
        <textarea
          ref={area}
          className="vantel-composer-input"
          rows={1}
          value={text}
          disabled={running}
          placeholder={composerPlaceholder(running, attached)}
          onChange={(event) => {
            setText(event.target.value);
            setIndex(-1);
          }}
          onKeyDown={onKeyDown}
        />
        {running ? (
          <button type="button" className="vantel-composer-btn vantel-composer-stop" title="Stop the running chat (sends SIGTERM)" onClick={() => void stopChat()}>
            <Square />
          </button>
        ) : (
          <button type="button" className="vantel-composer-btn vantel-composer-send" title="Send (Enter)" disabled={!text.trim() || elsewhere !== null} onClick={send}>
            <Arrow />
          </button>
        )}
      </div>
    </m.div>
  );
}
