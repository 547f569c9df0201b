// The engine's tool catalogue and model chain, fetched once per page (and
// again only on an explicit refresh). Entries come from outside the program:
// they are normalised once here, so every view can treat each field as text.
import { create } from "zustand";
import { engineApi } from "../ipc/engine";
import { errorText } from "../ipc/errors";
import { textOf } from "../ipc/wire";

export interface ToolEntry {
  name: string;
  doc: string;
}

export interface ModelEntry {
  name: string;
  tier: string;
  provider: string;
  description: string;
  kind: string;
}

export interface IntrospectionFields {
  tools: ToolEntry[];
  models: ModelEntry[];
  source: string;
  loading: boolean;
  error: string | null;
  fetched: boolean;
}

export interface IntrospectionState extends IntrospectionFields {
  ensure(): Promise<void>;
  refresh(): Promise<void>;
}

function entries<T>(list: unknown, keys: readonly (keyof T & string)[]): T[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry): entry is Record<string, unknown> => !!entry && typeof entry === "object" && !Array.isArray(entry))
    .map((entry) => Object.fromEntries(keys.map((key) => [key, textOf(entry[key])])) as T);
}

export const normalizeTools = (list: unknown) => entries<ToolEntry>(list, ["name", "doc"]);
export const normalizeModels = (list: unknown) =>
  entries<ModelEntry>(list, ["name", "tier", "provider", "description", "kind"]);

/** The order of model groups; tiers not listed follow in the order they first appear. */
export const TIER_ORDER = ["router", "supreme", "reasoning", "balanced", "fast", "creative", "local", "(untagged)"] as const;

export const UNTAGGED = "(untagged)";

export interface TierGroup {
  tier: string;
  models: ModelEntry[];
}

/** Models grouped by tier, groups in `TIER_ORDER` then unknown tiers by first appearance, models in catalogue order. */
export function groupByTier(models: readonly ModelEntry[]): TierGroup[] {
  const groups = new Map<string, ModelEntry[]>();
  for (const model of models) {
    const tier = model.tier || UNTAGGED;
    const group = groups.get(tier);
    if (group) group.push(model);
    else groups.set(tier, [model]);
  }
  const known = TIER_ORDER.filter((tier) => groups.has(tier));
  const other = [...groups.keys()].filter((tier) => !(TIER_ORDER as readonly string[]).includes(tier));
  return [...known, ...other].map((tier) => ({ tier, models: groups.get(tier)! }));
}

export const introspectionInitial: IntrospectionFields = {
  tools: [],
  models: [],
  source: "",
  loading: false,
  error: null,
  fetched: false,
};

export const createIntrospectionStore = (introspect: () => Promise<unknown> = engineApi.introspect) =>
  create<IntrospectionState>()((set, get) => ({
    ...introspectionInitial,
    async ensure() {
      const { fetched, loading } = get();
      if (!fetched && !loading) await get().refresh();
    },
    async refresh() {
      set({ loading: true, error: null });
      try {
        const answer = (await introspect()) as Record<string, unknown> | null;
        const found = answer && typeof answer === "object" ? answer : {};
        set({
          tools: normalizeTools(found.tools),
          models: normalizeModels(found.models),
          source: textOf(found.source),
          loading: false,
          error: null,
          fetched: true,
        });
      } catch (error) {
        set({ loading: false, error: errorText(error), fetched: true });
      }
    },
  }));

export const useIntrospectionStore = createIntrospectionStore();
