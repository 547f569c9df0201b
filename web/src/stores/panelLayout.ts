// Pure panel-list operations behind the workspace store: each takes the list
// and returns a new one, so they can be reasoned about (and tested) alone.
import { isSinglePanelType } from "./workspaceTypes";

export interface Panel {
  id: string;
  type: string;
  focused: boolean;
  payload?: unknown;
  row?: number;
}


export const DEFAULT_PANEL: Panel = { id: "ai-default", type: "ai", focused: true };

export function newPanelId(type: string, taken: ReadonlySet<string>, now = Date.now(), random = Math.random): string {
  for (;;) {
    const id = `${type}-${now}-${Math.floor(random() * 1000)}`;
    if (!taken.has(id)) return id;
  }
}

const rowOf = (panel: Panel) => panel.row ?? 0;
const ids = (panels: Panel[]) => new Set(panels.map((p) => p.id));

export function focusPanel(panels: Panel[], id: string): Panel[] {
  return panels.map((panel) => ({ ...panel, focused: panel.id === id }));
}

export function addPanel(panels: Panel[], type: string, focus = true, payload?: unknown, makeId = newPanelId): Panel[] {
  if (isSinglePanelType(type)) {
    const existing = panels.find((panel) => panel.type === type);
    if (existing) return focus ? focusPanel(panels, existing.id) : panels;
  }
  const panel: Panel = { id: makeId(type, ids(panels)), type, focused: focus };
  if (payload !== undefined) panel.payload = payload;
  const rest = focus ? panels.map((p) => (p.focused ? { ...p, focused: false } : p)) : panels;
  return [...rest, panel];
}

export function closePanel(panels: Panel[], id: string): Panel[] {
  const rest = panels.filter((panel) => panel.id !== id);
  if (rest.length === panels.length) return panels;
  if (rest.length > 0 && !rest.some((panel) => panel.focused)) {
    const last = rest.length - 1;
    return rest.map((panel, index) => (index === last ? { ...panel, focused: true } : panel));
  }
  return rest;
}

export function closeFocused(panels: Panel[]): Panel[] {
  const focused = panels.find((panel) => panel.focused);
  return focused ? closePanel(panels, focused.id) : panels;
}

export function duplicateFocused(panels: Panel[], makeId = newPanelId): Panel[] {
  const focused = panels.find((panel) => panel.focused);
  if (!focused) return panels;
  const copy: Panel = { id: makeId(focused.type, ids(panels)), type: focused.type, focused: true, row: rowOf(focused) };
  if (focused.payload !== undefined) copy.payload = focused.payload;
  return [...panels.map((panel) => ({ ...panel, focused: false })), copy];
}

export function splitFocusedDown(panels: Panel[]): Panel[] {
  const focused = panels.find((panel) => panel.focused);
  if (!focused) return panels;
  const used = new Set(panels.filter((panel) => panel !== focused).map(rowOf));
  let row = 0;
  while (used.has(row)) row += 1;
  return panels.map((panel) => (panel === focused ? { ...panel, row } : panel));
}

/** Panels grouped by row, rows ascending, list order kept inside each row. */
export function groupRows(panels: Panel[]): Panel[][] {
  const rows = new Map<number, Panel[]>();
  for (const panel of panels) {
    const row = rowOf(panel);
    const group = rows.get(row);
    if (group) group.push(panel);
    else rows.set(row, [panel]);
  }
  return [...rows.entries()].sort((a, b) => a[0] - b[0]).map(([, group]) => group);
}

/**
 * Checks a stored panel list. A value that is no list is refused whole; inside
 * a list, entries without a string id and type are dropped, as are repeated
 * ids and a second focus, and a row that is no whole number counts as row 0.
 */
export function checkPanels(value: unknown): Panel[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const out: Panel[] = [];
  const seen = new Set<string>();
  let focusTaken = false;
  for (const entry of value) {
    if (!entry || typeof entry !== "object" || Array.isArray(entry)) continue;
    const { id, type, focused, payload, row } = entry as Record<string, unknown>;
    if (typeof id !== "string" || id === "" || typeof type !== "string" || seen.has(id)) continue;
    seen.add(id);
    const panel: Panel = { id, type, focused: focused === true && !focusTaken };
    if (panel.focused) focusTaken = true;
    if (payload !== undefined) panel.payload = payload;
    if (typeof row === "number" && Number.isInteger(row) && row >= 0) panel.row = row;
    out.push(panel);
  }
  if (out.length < value.length) console.error(`vantel.panels: ${value.length - out.length} stored panel(s) dropped as malformed`);
  return out;
}
