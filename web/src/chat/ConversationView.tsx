// The upper half of a Conversation panel: the finished turns with their
// actions and, while a run streams, its reasoning, tool cards and the answer
// typed out as it arrives. Keeps the live end in view until the operator
// scrolls away from it, and offers a jump back whenever it is out of view.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { AnimatePresence, m } from "motion/react";
import { useChatStore, type ChatTurn } from "../stores/chat";
import { useConversationsStore } from "../stores/conversations";
import { SwirlAvatar } from "../ui/brand";
import { IconBolt, IconCheck, IconCopy, IconFork, IconTrash } from "../ui/icons";
import { motionDuration, motionEase, motionOffset } from "../ui/motion";
import { useSteppedPulse } from "../ui/steppedPulse";
import { toast } from "../ui/toastStore";
import "./chat.css";
import { copyText } from "./clipboard";
import { MarkdownView } from "./MarkdownView";
import { pageStores, removeTurn } from "./session";
import { ToolCard } from "./ToolCard";
import { revealTurn, useRevealStore } from "./revealTurn";
import { useTypewriter } from "./typewriter";
import { clockTime, unfinishedLabel } from "../stores/conversations";
import { errorText } from "../ipc/errors";

// The scroller's padding under the last turn is 48 px: nearer the bottom than
// this, the end of the content is still in view.
export const FAR_FROM_BOTTOM = 40;
const TURN_WINDOW = 24;
const GROW_AT = 400;
const FRESH_MS = 1500;

const distanceFromBottom = (el: HTMLElement) => el.scrollHeight - el.scrollTop - el.clientHeight;

/** The operator's yes or no; the web view's own dialog unless a test replaces it. */
export const dialogs = {
  confirm: (text: string) => window.confirm(text),
  prompt: (text: string, value: string) => window.prompt(text, value),
};

/**
 * How long a turn still glows. Only turns made on this page glow: a turn's
 * time says when it was written, not that the operator just saw it arrive,
 * so a conversation reopened moments after its answer must not glow.
 */
export function freshFor(turn: Pick<ChatTurn, "live" | "timestamp">, now: number): number {
  return turn.live ? Math.max(0, FRESH_MS - (now - turn.timestamp)) : 0;
}

export const TurnView = memo(function TurnView({ turn }: { turn: ChatTurn }) {
  const [fresh, setFresh] = useState(() => freshFor(turn, Date.now()) > 0);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    const left = freshFor(turn, Date.now());
    if (left <= 0) {
      setFresh(false);
      return;
    }
    const timer = setTimeout(() => setFresh(false), left);
    return () => clearTimeout(timer);
  }, [turn.live, turn.timestamp]);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);

  const copy = () =>
    copyText(turn.content).then(
      () => {
        setCopied(true);
        toast.success("Turn copied");
      },
      () => toast.error("Clipboard unavailable"),
    );
  const fork = async () => {
    const { list, activeId, fork: forkAt } = useConversationsStore.getState();
    const title = `${list.find((c) => c.id === activeId)?.title ?? "Conversation"} · fork`;
    try {
      // The fork becomes the active conversation; the conversation list then
      // loads its turns.
      const fresh = await forkAt(turn.id, title, turn.content);
      toast.success(`Forked from this turn · ${fresh.title}`);
    } catch (error) {
      toast.error(`Fork failed: ${errorText(error)}`);
    }
  };
  const remove = async () => {
    if (!dialogs.confirm("Delete this turn? This cannot be undone.")) return;
    try {
      await useConversationsStore.getState().deleteTurn(turn.id);
      removeTurn(pageStores, turn.id);
      toast.info("Turn deleted");
    } catch (error) {
      toast.error(`Delete failed: ${errorText(error)}`);
    }
  };

  const plan = turn.planPrompt || turn.planResponse;
  const classes = ["vantel-turn", "vantel-turn-enter", `vantel-turn-${turn.role}`, fresh && "vantel-turn-fresh", plan && "vantel-turn-plan"];
  return (
    // The entry (fade in, rising 8 px over the smooth duration, snap easing)
    // is a style-sheet animation: long conversations put many turns on screen
    // at once, and it costs nothing to set up.
    <article className={classes.filter(Boolean).join(" ")} data-turn-id={turn.id} data-role={turn.role}>
      {plan && <div className="vantel-turn-caption">{turn.planPrompt ? "Plan request" : "Plan response"}</div>}
      <header className="vantel-turn-head">
        {turn.role === "user" ? (
          <span className="vantel-turn-who">You</span>
        ) : (
          <>
            <SwirlAvatar size={14} forceIdle />
            <span className="vantel-turn-who">DraxeLM</span>
          </>
        )}
        <time className="vantel-turn-time">{clockTime(turn.timestamp)}</time>
        {turn.unsaved && (
          <span className="vantel-turn-unsaved" title="This turn is not stored yet: Retry on the error stores it">
            Not saved
          </span>
        )}
      </header>
      {turn.reasoning && (
        <div className="vantel-reasoning">
          <div className="vantel-reasoning-label">Reasoning</div>
          {turn.reasoning}
        </div>
      )}
      {turn.tools.map((card) => (
        <ToolCard key={card.tool_id} card={card} />
      ))}
      {turn.role === "user" ? <p className="vantel-turn-text">{turn.content}</p> : <MarkdownView content={turn.content} />}
      {turn.unfinished && (
        <div className={`vantel-turn-unfinished vantel-turn-unfinished-${turn.unfinished.reason}`} role="note">
          {unfinishedLabel(turn.unfinished)}
        </div>
      )}
      {turn.attachments && turn.attachments.length > 0 && (
        <div className="vantel-turn-chips" role="group" aria-label="Attached context">
          <span>with context</span>
          {turn.attachments.map((a, i) => (
            <span
              key={`${a.kind}:${a.display}:${i}`}
              className="vantel-chip"
              title={`${a.kind} · ${a.bytes} bytes${a.kind === "file" && a.pinned ? " · pinned" : ""}`}
            >
              <span className="vantel-chip-kind">{a.kind}</span>
              <span className="vantel-chip-label">{a.display}</span>
            </span>
          ))}
        </div>
      )}
      <div className="vantel-turn-actions" role="group" aria-label="Turn actions">
        <button type="button" className="vantel-action" title="Copy turn text" onClick={copy}>
          {copied ? <IconCheck size={12} /> : <IconCopy size={12} />}
          {copied ? "Copied" : "Copy"}
        </button>
        {turn.role === "assistant" && (
          <button type="button" className="vantel-action" title="Fork from this turn" onClick={fork}>
            <IconFork size={12} />
            Fork
          </button>
        )}
        <button type="button" className="vantel-action" title="Delete this turn (cannot be undone)" onClick={remove}>
          <IconTrash size={12} />
          Delete
        </button>
      </div>
    </article>
  );
});

// The thinking dot's pulse, .4 to 1 and back over 1.2 s, stepped by the page.
const THINKING_PULSE = [0.4, 1, 0.4] as const;

function ThinkingDot() {
  const ref = useSteppedPulse<HTMLSpanElement>(THINKING_PULSE, 1200);
  return <span ref={ref} className="vantel-reasoning-dot" aria-hidden="true" />;
}

export function LiveReasoning() {
  const text = useChatStore((state) => state.liveReasoning);
  return (
    <AnimatePresence>
      {text && (
        <m.div
          className="vantel-reasoning vantel-reasoning-live"
          data-live="reasoning"
          initial={{ opacity: 0, y: motionOffset.rise }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: 4 }}
          transition={{ duration: motionDuration.smooth, ease: motionEase.snap }}
        >
          <div className="vantel-reasoning-label">
            <ThinkingDot />
            DraxeLM is thinking
          </div>
          {text}
        </m.div>
      )}
    </AnimatePresence>
  );
}

export function LiveToolStrip() {
  const tools = useChatStore((state) => state.tools);
  if (!tools.length) return null;
  return (
    <div className="vantel-live-tools" data-live="tools">
      {tools.map((card) => (
        <ToolCard key={card.tool_id} card={card} />
      ))}
    </div>
  );
}

export function LiveAnswer() {
  const answer = useChatStore((state) => state.liveAnswer);
  const running = useChatStore((state) => state.status === "running");
  const shown = useTypewriter(answer);
  if (!answer) return null;
  return (
    <div className="vantel-live-answer" data-live="answer" data-shown={shown.length}>
      <MarkdownView content={shown} />
      {running && shown.length < answer.length && <span className="vantel-caret" aria-hidden="true" />}
    </div>
  );
}

/**
 * Whether the view follows the live end, and what the operator is doing with
 * its scroll bar: a scroll is read as the operator's only while they drag the
 * bar (or a finger), from the position the last scroll event left.
 */
export interface FollowState {
  stuck: boolean;
  lastTop: number;
  dragging: boolean;
}

/** Puts the view at its end and notes where that is. */
function toEnd(el: HTMLElement, follow: FollowState) {
  el.scrollTop = el.scrollHeight;
  follow.lastTop = el.scrollTop;
}

// The keys that scroll a view up.
const UP_KEYS = new Set(["PageUp", "ArrowUp", "Home"]);

/**
 * Unsticks the view when the operator scrolls it up (the wheel, the keys, a
 * drag of the bar or a finger) and nothing else: the web view moves the
 * position up by itself too (content that shrinks or is laid out again, a
 * body hidden and shown again scrolled to its top), and none of that is the
 * operator leaving the end.
 */
function watchOperator(el: HTMLElement, follow: FollowState): () => void {
  const canRise = () => el.scrollTop > 0;
  const onWheel = (event: WheelEvent) => {
    if (event.deltaY < 0 && !event.ctrlKey && canRise()) follow.stuck = false;
  };
  const onKey = (event: KeyboardEvent) => {
    if ((UP_KEYS.has(event.key) || (event.key === " " && event.shiftKey)) && canRise()) follow.stuck = false;
  };
  // A press on the scroller itself, not on its content, is on its scroll bar.
  const onPress = (event: PointerEvent) => {
    if (event.target === el) follow.dragging = true;
  };
  const onTouch = () => {
    follow.dragging = true;
  };
  const onRelease = () => {
    follow.dragging = false;
  };
  // Not passive, so that the web view hands the operator's wheel to the page
  // before it scrolls by it.
  el.addEventListener("wheel", onWheel, { passive: false });
  el.addEventListener("keydown", onKey);
  el.addEventListener("pointerdown", onPress);
  el.addEventListener("touchstart", onTouch, { passive: true });
  window.addEventListener("pointerup", onRelease);
  window.addEventListener("pointercancel", onRelease);
  window.addEventListener("touchend", onRelease);
  return () => {
    el.removeEventListener("wheel", onWheel);
    el.removeEventListener("keydown", onKey);
    el.removeEventListener("pointerdown", onPress);
    el.removeEventListener("touchstart", onTouch);
    window.removeEventListener("pointerup", onRelease);
    window.removeEventListener("pointercancel", onRelease);
    window.removeEventListener("touchend", onRelease);
  };
}

/**
 * Keeps the live end in view while the view is stuck to it: after each
 * change of the turns, the answer or the reasoning, and whenever the content
 * or the container changes size without one (Markdown rendered late, a card
 * opening, the window resized). The view is stuck when it opens (a fresh
 * panel and one mounted again alike), when another conversation comes on
 * screen, when a run starts (the operator sent or retried) and whenever the
 * view comes back near the bottom; only the operator's scrolling up unsticks
 * it, never a tall addition or a position the web view moved by itself. `onMeasure` runs after each of these,
 * so the jump button follows the content too.
 */
export function ScrollFollower({
  container,
  follow,
  onMeasure,
}: {
  container: RefObject<HTMLElement | null>;
  follow: RefObject<FollowState>;
  onMeasure?: () => void;
}) {
  const turns = useChatStore((state) => state.turns.length);
  const answer = useChatStore((state) => state.liveAnswer.length);
  const reasoning = useChatStore((state) => state.liveReasoning.length);
  const tools = useChatStore((state) => state.tools.length);
  const running = useChatStore((state) => state.status === "running");
  // Another conversation on screen (its first turn changed) opens at its newest turn.
  const first = useChatStore((state) => state.turns[0]?.id);
  // The operator's own message, new at the end: they sent (or resent) it.
  const sent = useChatStore((state) => {
    const last = state.turns[state.turns.length - 1];
    return last?.role === "user" ? last.id : undefined;
  });
  const shownFirst = useRef<string | undefined>(undefined);
  const shownSent = useRef<string | undefined>(undefined);
  const wasRunning = useRef(running);
  const measure = useRef(onMeasure);
  measure.current = onMeasure;
  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    if (first !== shownFirst.current) {
      shownFirst.current = first;
      follow.current.stuck = true;
    }
    // A message the operator sends and the run it starts are what they want to watch.
    if (sent !== undefined && sent !== shownSent.current) follow.current.stuck = true;
    shownSent.current = sent;
    if (running && !wasRunning.current) follow.current.stuck = true;
    wasRunning.current = running;
    if (follow.current.stuck) toEnd(el, follow.current);
    measure.current?.();
  }, [container, follow, turns, answer, reasoning, tools, running, first, sent]);
  useEffect(() => {
    const el = container.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    // The column holds every turn and the live section: any of them growing
    // (a tall addition, Markdown or highlighting laid out late, an image
    // loaded) changes its size, and the scroller's own size changes with the
    // window and the composer.
    const observer = new ResizeObserver(() => {
      if (follow.current.stuck) toEnd(el, follow.current);
      measure.current?.();
    });
    const observeAll = () => {
      observer.observe(el);
      for (const child of el.children) observer.observe(child);
    };
    observeAll();
    // A column put in place of the first is watched too.
    const children = new MutationObserver(observeAll);
    children.observe(el, { childList: true });
    return () => {
      observer.disconnect();
      children.disconnect();
    };
  }, [container, follow]);
  return null;
}

/** The execute row shows under a plan that has arrived, while no run is going. */
export function showsExecuteRow(turns: readonly ChatTurn[], running: boolean): boolean {
  if (running || turns.length < 2 || turns[turns.length - 1].role !== "assistant") return false;
  for (let i = turns.length - 2; i >= 0; i -= 1) {
    if (turns[i].role === "user") return turns[i].planPrompt === true;
  }
  return false;
}

export function ConversationView({ onSendChat }: { onSendChat?: (text: string) => void | Promise<unknown> }) {
  const status = useChatStore((state) => state.status);
  const turns = useChatStore((state) => state.turns);
  const live = useChatStore((state) => state.status === "running" || state.liveAnswer !== "" || state.liveReasoning !== "");
  const scroller = useRef<HTMLDivElement>(null);
  const [far, setFar] = useState(false);
  // Stuck to the live end until the operator scrolls away from it.
  const follow = useRef<FollowState>({ stuck: true, lastTop: 0, dragging: false });
  const measure = useCallback(() => {
    const el = scroller.current;
    if (el) setFar(distanceFromBottom(el) > FAR_FROM_BOTTOM);
  }, []);
  const empty = status === "idle" && turns.length === 0;
  // Long conversations render from the newest turn back: a window of the
  // last turns that grows as the operator scrolls towards the top.
  const [windowSize, setWindowSize] = useState(TURN_WINDOW);
  const firstTurn = turns[0]?.id;
  // (A turn to reveal sets the window itself.)
  useEffect(() => {
    if (useRevealStore.getState().turnId === null) setWindowSize(TURN_WINDOW);
  }, [firstTurn]);
  const start = Math.max(0, turns.length - windowSize);
  const anchor = useRef<number | null>(null);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const state = follow.current;
    state.lastTop = el.scrollTop;
    const stopWatching = watchOperator(el, state);
    const onScroll = () => {
      // Coming back down to the end, the view follows again (a wheel turned
      // up moves the view a few pixels first, still near the end: that is
      // no coming back); a drag of the bar up and away from it unsticks the
      // view (the wheel and the keys do it as they come). A move up the web
      // view made by itself while the view is stuck is undone: it clamps the
      // position the moment a turn's element is taken out, before the one
      // put in its place (the stored turn for the live one) is laid out, and
      // nothing changes size after that to bring the follower back.
      const away = distanceFromBottom(el) > FAR_FROM_BOTTOM;
      const rising = el.scrollTop < state.lastTop;
      if (!away && !rising) state.stuck = true;
      else if (away && rising) {
        if (state.dragging) state.stuck = false;
        // At the next frame, by when a wheel turned by the operator (which
        // the web view may scroll by before its event is handled) has
        // unstuck the view.
        else if (state.stuck) {
          requestAnimationFrame(() => {
            if (!state.stuck || distanceFromBottom(el) <= FAR_FROM_BOTTOM) return;
            toEnd(el, state);
            setFar(false);
          });
        }
      }
      state.lastTop = el.scrollTop;
      setFar(away);
      if (el.scrollTop < GROW_AT && anchor.current === null && el.dataset.more === "true") {
        anchor.current = el.scrollHeight - el.scrollTop;
        setWindowSize((size) => size + TURN_WINDOW);
      }
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      el.removeEventListener("scroll", onScroll);
      stopWatching();
    };
  }, [empty]);

  // A turn a palette hit names is shown at the top of the view instead of
  // the end, once its conversation is loaded (after the follower's own move).
  const reveal = useRevealStore((state) => state.turnId);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || reveal === null) return;
    const index = turns.findIndex((turn) => turn.id === reveal);
    if (index < 0) return;
    if (index < start) {
      setWindowSize(turns.length - index);
      return;
    }
    const article = el.querySelector<HTMLElement>(`[data-turn-id="${CSS.escape(reveal)}"]`);
    if (!article) return;
    follow.current.stuck = false;
    el.scrollTop += article.getBoundingClientRect().top - el.getBoundingClientRect().top - 16;
    follow.current.lastTop = el.scrollTop;
    revealTurn(null);
  }, [reveal, turns, start]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || anchor.current === null) return;
    // Keep the turns the operator is reading where they were.
    el.scrollTop = el.scrollHeight - anchor.current;
    anchor.current = null;
  }, [windowSize]);

  if (empty) {
    return (
      <div className="vantel-conv">
        <div className="vantel-conv-empty">
          <img src="./brand/assistant-avatar.png" alt="" aria-hidden="true" />
          <h2>DraxeLM is listening.</h2>
          <p>Type below to begin. Attach files with @, snip the terminal, or fork any past turn to branch a new line of thinking.</p>
        </div>
      </div>
    );
  }

  return (
    <div className="vantel-conv">
      <div className="vantel-conv-scroll" ref={scroller} data-more={start > 0}>
        <div className="vantel-conv-column">
          {(start > 0 ? turns.slice(start) : turns).map((turn) => (
            <TurnView key={turn.id} turn={turn} />
          ))}
          {live && (
            <section className="vantel-live" aria-live="polite">
              <LiveReasoning />
              <LiveToolStrip />
              <LiveAnswer />
            </section>
          )}
          {onSendChat && showsExecuteRow(turns, status === "running") && (
            <div className="vantel-execute-row">
              <button
                type="button"
                className="vantel-execute-btn"
                title="Send 'execute' to the agent to run the plan above"
                onClick={() => void onSendChat("execute")}
              >
                <IconBolt size={12} />
                Execute plan
              </button>
              <span>Or type a follow-up to revise the plan first.</span>
            </div>
          )}
        </div>
      </div>
      {/* After the container, so its ref is set when the follower first measures. */}
      <ScrollFollower container={scroller} follow={follow} onMeasure={measure} />
      {far && (
        <button
          type="button"
          className="vantel-jump"
          title="Jump to latest"
          onClick={() => {
            follow.current.stuck = true;
            scroller.current?.scrollTo({ top: scroller.current.scrollHeight, behavior: "smooth" });
          }}
        >
          <span aria-hidden="true">↓</span>
          {live ? "Jump to live" : "Jump to latest"}
        </button>
      )}
    </div>
  );
}
