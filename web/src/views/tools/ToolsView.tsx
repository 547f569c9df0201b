// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function ToolsView() {
  return (
    <ViewFrame title="Tools" subtitle="The engine's tool catalogue and risk tiers.">
      <ViewSection title="ToolsView">
        <p className="vantel-empty-line" data-placeholder="ToolsView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
