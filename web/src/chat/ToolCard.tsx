// One tool call: its name, risk tier and the operator's trust mark, the
// arguments, progress, duration, and once settled an inspector of arguments
// and result. Trust only changes the look; it never gates a call.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { AnimatePresence, m } from "motion/react";
import type { ToolInvocation } from "../stores/chat";
import { usePolicyStore } from "../stores/policy";
import { useSteppedPulse } from "../ui/steppedPulse";
import { toast } from "../ui/toastStore";
import { motionDuration, motionEase } from "../ui/motion";
import { copyText } from "./clipboard";
import { argsSummary, compactJson, resultText, riskLabel, riskTier } from "./toolRisk";
import { useTimedFlag } from "./useFlag";

const RUNNING_PULSE = [0.6, 1, 0.6] as const;

export function ToolCard({ card }: { card: ToolInvocation }) {
  const tier = riskTier(card.name);
  const trusted = usePolicyStore((state) => state.approved.includes(card.name));
  const toggleApproved = usePolicyStore((state) => state.toggleApproved);
  const settled = card.status === "complete" || card.status === "errored";
  // While the tool runs its head pulses .6 to 1 and back over 1.2 s, stepped by the page.
  const pulse = useSteppedPulse<HTMLDivElement>(RUNNING_PULSE, 1200, !settled);
  const [expanded, setExpanded] = useState(card.status === "errored");
  const [landed, setLanded] = useState(false);
  const [copied, markCopied] = useTimedFlag(1400);
  const seenStatus = useRef(card.status);
  const everComplete = useRef(card.status === "complete");

  useEffect(() => {
    if (card.status === seenStatus.current) return;
    seenStatus.current = card.status;
    if (card.status === "errored") setExpanded(true);
    if (card.status === "complete" && !everComplete.current) {
      everComplete.current = true;
      setLanded(true);
      const timer = setTimeout(() => setLanded(false), 700);
      return () => clearTimeout(timer);
    }
  }, [card.status]);

  const toggle = () => settled && setExpanded((open) => !open);
  const onKey = (event: KeyboardEvent) => {
    if (!settled || (event.key !== "Enter" && event.key !== " ")) return;
    event.preventDefault();
    toggle();
  };
  const copyResult = () =>
    copyText(resultText(card.result)).then(
      () => {
        markCopied();
        toast.success("Result copied");
      },
      () => toast.error("Clipboard unavailable"),
    );

  const classes = [
    "vantel-tool",
    `vantel-tool-${card.status}`,
    `vantel-tool-${tier}`,
    trusted && "vantel-tool-trusted",
    expanded && "vantel-tool-expanded",
  ].filter(Boolean);
  const hasResult = card.result !== undefined;

  return (
    <m.div
      className={classes.join(" ")}
      data-tool-id={card.tool_id}
      data-status={card.status}
      data-tier={tier}
      initial={{ opacity: 0, x: -16 }}
      animate={landed ? { opacity: 1, x: 0, scale: [1, 1.015, 1] } : { opacity: 1, x: 0 }}
      transition={{ duration: landed ? motionDuration.expand : motionDuration.smooth, ease: motionEase.snap }}
    >
      {landed && (
        <m.span
          className="vantel-tool-ring"
          initial={{ opacity: 0.9, scale: 0.96 }}
          animate={{ opacity: 0, scale: 1.04 }}
          transition={{ duration: 0.7 }}
          aria-hidden="true"
        />
      )}
      <m.div
        className="vantel-tool-head"
        role={settled ? "button" : undefined}
        tabIndex={settled ? 0 : undefined}
        aria-expanded={settled ? expanded : undefined}
        onClick={toggle}
        onKeyDown={onKey}
        ref={pulse}
        animate={settled ? { opacity: 1 } : undefined}
        transition={{ duration: motionDuration.quick }}
      >
        {settled && <span className="vantel-tool-chevron">▸</span>}
        <span className="vantel-tool-name">{card.name}</span>
        {tier !== "safe" && (
          <button
            type="button"
            className={`vantel-risk vantel-risk-${tier}${trusted ? " vantel-risk-trusted" : ""}`}
            title={`${riskLabel(tier)}${trusted ? " · trusted (click to remove trust)" : " · click to mark trusted and silence the badge"}`}
            onClick={(event) => {
              event.stopPropagation();
              toggleApproved(card.name);
            }}
            onKeyDown={(event) => event.stopPropagation()}
          >
            {trusted ? "✓ trusted" : riskLabel(tier)}
          </button>
        )}
        {!expanded && <span className="vantel-tool-args">{argsSummary(card.args)}</span>}
        {settled && typeof card.duration_ms === "number" && <span className="vantel-tool-ms">{card.duration_ms}ms</span>}
      </m.div>
      {card.message && (
        <div className="vantel-tool-progress">
          <span className="vantel-tool-message">{card.message}</span>
          {typeof card.fraction === "number" && (
            <div className="vantel-tool-bar">
              <m.div
                animate={{ width: `${Math.max(0, Math.min(1, card.fraction)) * 100}%` }}
                transition={{ duration: motionDuration.quick, ease: motionEase.gentle }}
              />
            </div>
          )}
        </div>
      )}
      <AnimatePresence initial={false}>
        {expanded && settled && (
          <m.div
            className="vantel-tool-inspector"
            initial={{ height: 0 }}
            animate={{ height: "auto" }}
            exit={{ height: 0 }}
            transition={{ duration: motionDuration.expand, ease: motionEase.snap }}
          >
            <section className="vantel-tool-section" data-section="args">
              <div className="vantel-tool-section-head">args</div>
              <pre>{compactJson(card.args)}</pre>
            </section>
            {hasResult && (
              <section className="vantel-tool-section" data-section={card.status === "errored" ? "error" : "result"}>
                <div className="vantel-tool-section-head">
                  <span>{card.status === "errored" ? "error" : "result"}</span>
                  <button type="button" title="Copy result payload" onClick={copyResult}>
                    {copied ? "copied" : "copy"}
                  </button>
                </div>
                <pre>{resultText(card.result)}</pre>
              </section>
            )}
          </m.div>
        )}
      </AnimatePresence>
    </m.div>
  );
}
