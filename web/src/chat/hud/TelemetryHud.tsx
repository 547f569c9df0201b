// The strip above the status bar: the variant picker, the run's status and
// the engine's live hint on the left; recent speeds and the last run's
// figures on the right. Each part reads single fields of the chat store, so
// the deltas of a stream do not render it.
import { useChatStore } from "../../stores/chat";
import { AnimatedNumber } from "./AnimatedNumber";
import { CachePulse } from "./CachePulse";
import { Sparkline } from "./Sparkline";
import { formatCost, formatSpeed, formatTtft, sparkMax } from "./signals";
import { VariantPicker } from "./VariantPicker";
import "./hud.css";

function StatusWord() {
  const status = useChatStore((state) => state.status);
  return (
    <span className={`vantel-hud-status vantel-hud-status-${status}`} data-status={status}>
      {status}
    </span>
  );
}

function AgentHint() {
  const hint = useChatStore((state) => state.agentStatus);
  if (!hint) return null;
  return (
    <span
      className="vantel-hud-hint"
      title="Live agent hint"
      onMouseEnter={(event) => {
        const element = event.currentTarget;
        element.title = element.scrollWidth > element.clientWidth ? `Live agent hint: ${hint}` : "Live agent hint";
      }}
    >
      {hint}
    </span>
  );
}

function Figures() {
  const history = useChatStore((state) => state.tpsHistory);
  const speed = useChatStore((state) => state.tokensPerSec);
  const ttft = useChatStore((state) => state.ttftMs);
  const cost = useChatStore((state) => state.costUsd);
  return (
    <div className="vantel-hud-right">
      <Sparkline values={history} max={sparkMax(history)} />
      <AnimatedNumber className="vantel-hud-speed" value={speed} format={formatSpeed} />
      <AnimatedNumber className="vantel-hud-ttft" value={ttft} format={formatTtft} />
      <AnimatedNumber className="vantel-hud-cost" value={cost} format={formatCost} />
    </div>
  );
}

export function TelemetryHud() {
  return (
    <div className="vantel-hud" role="group" aria-label="Telemetry">
      <CachePulse />
      <div className="vantel-hud-left">
        <VariantPicker />
        <StatusWord />
        <AgentHint />
      </div>
      <Figures />
    </div>
  );
}
