// Surfaced errors as pills near the top of the window, with a retry for the
// failures a resend can cure. Retry waits while a run is going.
import { useEffect, useRef, useState } from "react";
import { AnimatePresence, m } from "motion/react";
import { useChatStore } from "../stores/chat";
import { IconClose, IconCopy, IconRefresh } from "../ui/icons";
import { motionDuration, motionEase } from "../ui/motion";
import { toast } from "../ui/toastStore";
import "./chat.css";
import { copyText } from "./clipboard";
import { dismissError, pageStores, STORE_ERROR_CODE, storeUnsavedTurns } from "./session";

export const RETRYABLE_CODES: readonly string[] = ["provider", "runtime", "cancelled", "stderr", "OSTREL_UNAVAILABLE"];
export const AUTO_DISMISS_MS = 6000;

/**
 * The line a pill shows of a message: the last that holds something, where a
 * traceback names its cause. The whole message stays in the pill's detail.
 */
export function pillLine(message: string): string {
  const lines = message.split("\n");
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    if (lines[i].trim()) return lines[i].trim();
  }
  return message;
}

/**
 * What the operator can do about a failure, shown on its pill in a line under
 * the message (and in its tooltip), for the codes whose cure lies outside the
 * program.
 */
export const CODE_ADVICE: Readonly<Record<string, string>> = {
  OSTREL_UNAVAILABLE:
    "Set OSTREL_BIN to the engine program's path (default ~/Projects/ostrel-kestrane/.venv/bin/ostrel) and start the program again.",
};

/** A pill's tooltip: its full text, then the advice for its code. */
export function pillTooltip(code: string, fullText: string): string {
  const advice = CODE_ADVICE[code];
  return advice ? `${fullText}\n\n${advice}` : fullText;
}

export interface ErrorPillProps {
  ts: number;
  code: string;
  message: string;
  /** The full text behind the message when the message is a shortened form; the message itself when absent. */
  detail?: string;
  fatal: boolean;
  /** How many times the same error came; its pill shows the count past one. */
  count?: number;
  canRetry: boolean;
  /** A run is going: a resend now would start a second one. */
  retryBlocked?: boolean;
  onRetry?: () => void;
  /** What the retry button says it does. */
  retryTitle?: string;
  dismiss: () => void;
}

export function ErrorPill({
  ts,
  code,
  message,
  detail,
  fatal,
  count = 1,
  canRetry,
  retryBlocked = false,
  onRetry,
  retryTitle = "Resend the last user message",
  dismiss,
}: ErrorPillProps) {
  const fullText = detail ?? message;
  const [hovered, setHovered] = useState(false);
  const sticky = fatal || canRetry;
  const dismissRef = useRef(dismiss);
  dismissRef.current = dismiss;
  useEffect(() => {
    if (sticky || hovered) return;
    const timer = setTimeout(() => dismissRef.current(), AUTO_DISMISS_MS);
    return () => clearTimeout(timer);
  }, [sticky, hovered]);
  return (
    <m.div
      layout
      className={`vantel-pill${fatal ? " vantel-pill-fatal" : ""}`}
      role="alert"
      data-ts={ts}
      data-code={code}
      initial={{ opacity: 0, y: -16 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -8 }}
      transition={{ duration: motionDuration.smooth, ease: motionEase.snap }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <span className="vantel-pill-code">{code}</span>
      {count > 1 && (
        <span className="vantel-pill-count" title={`The same error ${count} times`}>
          ×{count}
        </span>
      )}
      <span className="vantel-pill-text">
        <span className="vantel-pill-message" title={pillTooltip(code, fullText)}>
          {message}
        </span>
        {CODE_ADVICE[code] && <span className="vantel-pill-advice">{CODE_ADVICE[code]}</span>}
      </span>
      <button
        type="button"
        title="Copy the full text"
        onClick={() =>
          copyText(fullText).then(
            () => toast.success("Error text copied"),
            () => toast.error("Clipboard unavailable"),
          )
        }
      >
        <IconCopy size={11} />
      </button>
      {canRetry && (
        <button
          type="button"
          title={retryTitle}
          disabled={retryBlocked}
          onClick={() => {
            dismiss();
            onRetry?.();
          }}
        >
          <IconRefresh size={11} />
          Retry
        </button>
      )}
      <button type="button" title="Dismiss" onClick={dismiss}>
        <IconClose size={11} />
      </button>
    </m.div>
  );
}

export function ErrorPillStack({ onRetry }: { onRetry?: () => void }) {
  const errors = useChatStore((state) => state.errors);
  const running = useChatStore((state) => state.status === "running");
  return (
    <div className="vantel-pills">
      <AnimatePresence>
        {errors.map((error) => {
          const line = pillLine(error.veil_message);
          // A store failure's retry stores the turns that wait, whatever runs.
          const storeRetry = error.code === STORE_ERROR_CODE && error.conversationId !== undefined;
          const conversationId = error.conversationId ?? "";
          return (
            <ErrorPill
              key={error.ts}
              ts={error.ts}
              code={error.code}
              message={line}
              detail={line === error.veil_message ? undefined : error.veil_message}
              fatal={!error.recoverable}
              count={error.count}
              canRetry={storeRetry || (!!onRetry && RETRYABLE_CODES.includes(error.code))}
              retryBlocked={!storeRetry && running}
              onRetry={storeRetry ? () => void storeUnsavedTurns(pageStores, conversationId) : onRetry}
              retryTitle={storeRetry ? "Store the turns not saved" : undefined}
              dismiss={() => dismissError(pageStores, error.ts)}
            />
          );
        })}
      </AnimatePresence>
    </div>
  );
}
