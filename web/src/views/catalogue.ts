// The engine catalogue as the Tools and Routing views filter and show it.
import { riskTier, type RiskTier } from "../chat/toolRisk";
import type { ModelEntry, ToolEntry } from "../stores/introspection";

/** The risk tiers in the order their chips stand. */
export const RISK_TIERS: readonly RiskTier[] = ["safe", "sensitive", "dangerous", "unknown"];

/** How many catalogue tools fall under each risk tier. */
export function tierCounts(tools: readonly ToolEntry[]): Record<RiskTier, number> {
  const counts: Record<RiskTier, number> = { safe: 0, sensitive: 0, dangerous: 0, unknown: 0 };
  for (const tool of tools) counts[riskTier(tool.name)] += 1;
  return counts;
}

/** A chip's tooltip: "3 safe tools — click to filter". */
export const tierTooltip = (tier: RiskTier, count: number) =>
  `${count} ${tier} tool${count === 1 ? "" : "s"} — click to filter`;

/** The tools that pass the tier filter and then the search, in catalogue order. */
export function filterTools(tools: readonly ToolEntry[], tier: RiskTier | null, search: string): ToolEntry[] {
  const needle = search.toLowerCase();
  return tools.filter(
    (tool) =>
      (tier === null || riskTier(tool.name) === tier) &&
      (needle === "" || tool.name.toLowerCase().includes(needle) || tool.doc.toLowerCase().includes(needle)),
  );
}

/** The models whose name, tier, provider or description holds the filter text, whatever its case; the kind is not searched. */
export function filterModels(models: readonly ModelEntry[], filter: string): ModelEntry[] {
  const needle = filter.toLowerCase();
  return models.filter((model) =>
    [model.name, model.tier, model.provider, model.description].some((field) => field.toLowerCase().includes(needle)),
  );
}

/** The entrance delay of a table's row, in seconds: rows follow each other by 10 ms, none waits more than 0.3 s. */
export const rowDelay = (index: number) => Math.min(index * 0.01, 0.3);
