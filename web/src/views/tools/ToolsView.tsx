// Loaded on first use, in a chunk of its own.
import { memo, useMemo, useState } from "react";
import { ToolCard } from "../../chat/ToolCard";
import type { RiskTier } from "../../chat/toolRisk";
import { useChatStore } from "../../stores/chat";
import { useIntrospectionStore, type ToolEntry } from "../../stores/introspection";
import { filterTools, RISK_TIERS, tierCounts, tierTooltip } from "../catalogue";
import { IntrospectionError, SearchRow, useCatalogue } from "../CatalogueControls";
import { entranceStyle, ViewFrame, ViewSection } from "../ViewFrame";

function TierChips({ tools, active, onPick }: { tools: readonly ToolEntry[]; active: RiskTier | null; onPick(tier: RiskTier | null): void }) {
  const counts = useMemo(() => tierCounts(tools), [tools]);
  return (
    <div className="vantel-tier-chips" role="group" aria-label="Filter by risk tier">
      {RISK_TIERS.map((tier) => (
        <button
          key={tier}
          type="button"
          className={tier === active ? "vantel-tier-chip vantel-tier-chip-active" : "vantel-tier-chip"}
          data-tier={tier}
          aria-pressed={tier === active}
          title={tierTooltip(tier, counts[tier])}
          onClick={() => onPick(tier === active ? null : tier)}
        >
          <span className={`vantel-tier-count vantel-tier-count-${tier}`}>{counts[tier]}</span> {tier}
        </button>
      ))}
      {active !== null && (
        <button type="button" className="vantel-tier-clear" title="Clear tier filter" onClick={() => onPick(null)}>
          clear
        </button>
      )}
    </div>
  );
}

// The cards rise in together, without delays of their own, so the list rises
// as one element: two hundred cards animating each on its own cost as many
// compositing layers and doubled the time to the view's first paint.
const CatalogueCards = memo(function CatalogueCards({ tools }: { tools: readonly ToolEntry[] }) {
  return (
    <div className="vantel-catalogue vantel-enter-rise" style={entranceStyle()}>
      {tools.map((tool, index) => (
        <div key={index} className="vantel-catalogue-card">
          <div className="vantel-catalogue-name">{tool.name}</div>
          <div className="vantel-catalogue-doc">{tool.doc || "(no description)"}</div>
        </div>
      ))}
    </div>
  );
});

function Catalogue() {
  const tools = useIntrospectionStore((s) => s.tools);
  const loading = useIntrospectionStore((s) => s.loading);
  const failed = useIntrospectionStore((s) => s.error !== null);
  const [search, setSearch] = useState("");
  const [tier, setTier] = useState<RiskTier | null>(null);
  const shown = useMemo(() => filterTools(tools, tier, search), [tools, tier, search]);

  let body;
  if (failed) body = <IntrospectionError />;
  else if (loading && tools.length === 0) body = <p className="vantel-empty-line">Loading tool catalog from kestrane venv...</p>;
  else if (shown.length === 0) body = <p className="vantel-empty-line">{search ? `No tools match "${search}".` : "No tools."}</p>;
  else body = <CatalogueCards tools={shown} />;

  return (
    <ViewSection title={`Tool catalog (${tools.length})`}>
      {tools.length > 0 && <TierChips tools={tools} active={tier} onPick={setTier} />}
      <SearchRow
        value={search}
        onChange={setSearch}
        placeholder={`Search ${tools.length || "kestrane"} tools...`}
        label="Search tools"
      />
      {body}
    </ViewSection>
  );
}

function LiveSession() {
  const tools = useChatStore((s) => s.tools);
  return (
    <ViewSection title={`Live session (${tools.length})`}>
      {tools.length === 0 ? (
        <p className="vantel-empty-line">No tools called yet. Run a chat and any tool the agent invokes appears here.</p>
      ) : (
        tools.map((card) => <ToolCard key={card.tool_id} card={card} />)
      )}
    </ViewSection>
  );
}

function History() {
  const turns = useChatStore((s) => s.turns);
  const cards = useMemo(() => turns.flatMap((turn) => turn.tools.map((card) => ({ turn: turn.id, card }))), [turns]);
  if (cards.length === 0) return null;
  return (
    <ViewSection title={`History (${cards.length})`}>
      {cards.map(({ turn, card }, index) => (
        <ToolCard key={`${turn}:${card.tool_id}:${index}`} card={card} />
      ))}
    </ViewSection>
  );
}

/** The source folder's text: the folder, else what the answer told (a failure, or no folder), else loading. */
export function sourceText(source: string, error: string | null, fetched: boolean): string {
  if (source) return source;
  if (error !== null) return "(introspection failed)";
  return fetched ? "(not reported)" : "(loading...)";
}

function Source() {
  const source = useIntrospectionStore((s) => s.source);
  const error = useIntrospectionStore((s) => s.error);
  const fetched = useIntrospectionStore((s) => s.fetched);
  return <span className="vantel-tools-source">{sourceText(source, error, fetched)}</span>;
}

export default function ToolsView() {
  useCatalogue();
  return (
    <ViewFrame name="ToolsView"
      title="Tools"
      subtitle={
        <>
          Real kestrane tool catalog plus this session's invocation log. Source: <Source />
        </>
      }
    >
      <Catalogue />
      <LiveSession />
      <History />
    </ViewFrame>
  );
}
