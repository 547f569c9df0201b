// Loaded on first use, in a chunk of its own.
import { m } from "motion/react";
import { useChatStore } from "../../stores/chat";
import { useTabsStore } from "../../stores/tabs";
import { VARIANT_ROSTER } from "../../stores/variants";
import { useKeptEvents } from "../keptEvents";
import { smoothEntrance, ViewFrame, ViewSection } from "../ViewFrame";

export default function ModelLaneView() {
  const variant = useChatStore((s) => s.variant);
  const showInternal = useTabsStore((s) => s.showInternal);
  const swaps = useKeptEvents("variant.swap");
  return (
    <ViewFrame name="ModelLaneView"
      title="Model Lane"
      subtitle="Active DraxeLM variant and the available roster. Switching is wired through the engine's routing layer."
    >
      <ViewSection title="Active">
        {variant ? <div className="vantel-model-active">{variant}</div> : <p className="vantel-empty-line">none · start a session</p>}
      </ViewSection>
      <ViewSection title="Available">
        <div className="vantel-roster">
          {VARIANT_ROSTER.map((entry) => (
            <m.div
              key={entry.label}
              className={entry.label === variant ? "vantel-roster-card vantel-roster-card-active" : "vantel-roster-card"}
              data-variant={entry.label}
              initial={{ opacity: 0, y: 6 }}
              animate={{ opacity: 1, y: 0 }}
              transition={smoothEntrance()}
            >
              <div className="vantel-roster-label">{entry.label}</div>
              <div className="vantel-roster-description">{entry.description}</div>
              {showInternal && (
                <div className="vantel-roster-alias">
                  lane <code>{entry.lane}</code> · model <code>{entry.model}</code>
                </div>
              )}
            </m.div>
          ))}
        </div>
      </ViewSection>
      <ViewSection title="Swap history">
        {swaps.length === 0 ? (
          <p className="vantel-empty-line">No variant swaps in this session.</p>
        ) : (
          <ol className="vantel-swap-list">
            {swaps.map((swap, index) => (
              <li key={index} className="vantel-swap">
                <div className="vantel-swap-route">
                  <span>{swap.from_variant}</span>
                  <span className="vantel-swap-arrow">→</span>
                  <span>{swap.to_variant}</span>
                </div>
                <div className="vantel-swap-reason">{swap.reason}</div>
              </li>
            ))}
          </ol>
        )}
      </ViewSection>
    </ViewFrame>
  );
}
