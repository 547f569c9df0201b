// Loaded on first use, in a chunk of its own.
import { useMemo, useState } from "react";
import { groupByTier, useIntrospectionStore } from "../../stores/introspection";
import { useTabsStore } from "../../stores/tabs";
import { filterModels } from "../catalogue";
import { InternalToggle } from "../InternalToggle";
import { IntrospectionError, SearchRow, useCatalogue } from "../CatalogueControls";
import { RoutingTable } from "../RoutingTable";
import { ViewFrame, ViewSection } from "../ViewFrame";

function Chain({ filter }: { filter: string }) {
  const models = useIntrospectionStore((s) => s.models);
  const showInternal = useTabsStore((s) => s.showInternal);
  const loading = useIntrospectionStore((s) => s.loading);
  const fetched = useIntrospectionStore((s) => s.fetched);
  const failed = useIntrospectionStore((s) => s.error !== null);
  const groups = useMemo(() => groupByTier(models), [models]);
  const matches = useMemo(() => (filter ? filterModels(models, filter) : []), [models, filter]);
  if (!filter && models.length === 0) {
    // A failure has its own line in the controls above.
    if (failed) return null;
    return (
      <p className="vantel-empty-line">{loading || !fetched ? "Loading model chain from kestrane venv..." : "No models in the chain."}</p>
    );
  }
  if (filter) {
    return (
      <ViewSection title={`Results (${matches.length})`}>
        <RoutingTable models={matches} showInternal={showInternal} />
      </ViewSection>
    );
  }
  return groups.map((group) => (
    <ViewSection key={group.tier} title={`${group.tier} (${group.models.length})`}>
      <RoutingTable models={group.models} showInternal={showInternal} />
    </ViewSection>
  ));
}

export default function RoutingView() {
  useCatalogue();
  const [filter, setFilter] = useState("");
  return (
    <ViewFrame name="RoutingView"
      title="Routing"
      subtitle="Kestrane model chain. The router picks one of these per chat based on the prompt signal; switch manually via the variant control in the conversation header."
    >
      <div className="vantel-tab-controls">
        <SearchRow value={filter} onChange={setFilter} placeholder="Filter by name, tier, provider..." label="Filter models" />
        <IntrospectionError />
      </div>
      <Chain filter={filter} />
      <ViewSection title="Admin">
        <InternalToggle label="Show provider + kind columns" />
      </ViewSection>
    </ViewFrame>
  );
}
