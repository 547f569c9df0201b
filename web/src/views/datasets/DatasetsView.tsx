// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function DatasetsView() {
  return (
    <ViewFrame title="Datasets" subtitle="Collections the engine can draw on.">
      <ViewSection title="DatasetsView">
        <p className="vantel-empty-line" data-placeholder="DatasetsView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
