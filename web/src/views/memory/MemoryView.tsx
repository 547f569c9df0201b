// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function MemoryView() {
  return (
    <ViewFrame title="Memory" subtitle="What the engine recalls across runs.">
      <ViewSection title="MemoryView">
        <p className="vantel-empty-line" data-placeholder="MemoryView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
