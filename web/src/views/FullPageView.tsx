// The full-page view of a rail tab. Each is a placeholder until its view lands.
import { ViewFrame, ViewSection } from "./ViewFrame";

const VIEWS: Record<string, { component: string; title: string; subtitle: string }> = {
  model: { component: "ModelLaneView", title: "Model Lane", subtitle: "The engine's model chain and variants." },
  tools: { component: "ToolsView", title: "Tools", subtitle: "The engine's tool catalogue and risk tiers." },
  memory: { component: "MemoryView", title: "Memory", subtitle: "What the engine recalls across runs." },
  datasets: { component: "DatasetsView", title: "Datasets", subtitle: "Collections the engine can draw on." },
  routing: { component: "RoutingView", title: "Routing", subtitle: "How requests are routed across variants." },
  settings: { component: "SettingsView", title: "Settings", subtitle: "Engine address, farm and system instruction." },
};

export function FullPageView({ tab }: { tab: string }) {
  const view = VIEWS[tab];
  if (!view) return null;
  return (
    <ViewFrame title={view.title} subtitle={view.subtitle}>
      <ViewSection title={view.component}>
        <p className="vantel-empty-line" data-placeholder={view.component}>
          This view is not built yet.
        </p>
      </ViewSection>
    </ViewFrame>
  );
}
