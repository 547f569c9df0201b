// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function ModelLaneView() {
  return (
    <ViewFrame title="Model Lane" subtitle="The engine's model chain and variants.">
      <ViewSection title="ModelLaneView">
        <p className="vantel-empty-line" data-placeholder="ModelLaneView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
