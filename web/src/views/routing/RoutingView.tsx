// Loaded on first use, in a chunk of its own.
import { ViewFrame, ViewSection } from "../ViewFrame";

export default function RoutingView() {
  return (
    <ViewFrame title="Routing" subtitle="How requests are routed across variants.">
      <ViewSection title="RoutingView">
        <p className="vantel-empty-line" data-placeholder="RoutingView">
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
