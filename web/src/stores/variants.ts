// The built-in roster of model variants the HUD and the Model Lane offer. The
// lane and model form a variant's internal alias, shown only to operators who
// ask for internal names.

export interface RosterVariant {
  label: string;
  lane: string;
  model: string;
  description: string;
}

export const VARIANT_ROSTER: readonly RosterVariant[] = [
  { label: "DraxeLM Pro", lane: "hosted-priority", model: "vantel-pro", description: "Fastest reasoning. Default for chat and tool use." },
  { label: "DraxeLM Cloud", lane: "hosted-context", model: "vantel-cloud", description: "Hosted long-context lane. Use for large documents." },
  { label: "DraxeLM 120B", lane: "local-workstation", model: "vantel-120b", description: "Local 120B reasoning. Offline-capable. Largest local variant." },
];
