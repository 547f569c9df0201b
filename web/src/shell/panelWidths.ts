// How wide the workspace must be to give every open panel its minimum width,
// and what the layout does when the window cannot: the conversation list
// folds first, then the workspace scrolls sideways by whole panels; no panel
// is ever made narrower than its minimum. Also where the separators go when a
// panel joins or leaves a row: the others keep the shares the operator gave them.
import { groupRows } from "../stores/panelLayout";
import type { Panel } from "../stores/panels";
import { PANEL_TYPES, isPanelType } from "../stores/workspaceTypes";

/** The conversation list's width in the style sheet (`.vantel-clist`). */
export const LIST_WIDTH = 248;
/** The window widths at and below which the list never stands beside the panels (a media query). */
export const LIST_HIDDEN_QUERY = "(max-width: 820px)";

/** A panel of a type this page does not know (a stored one from a later version) gets this much. */
export const DEFAULT_MIN_WIDTH = 320;
/** The width of the separator between two panels of a row. */
export const SEPARATOR_WIDTH = 1;

export const minWidthOf = (type: string): number => (isPanelType(type) ? PANEL_TYPES[type].minWidth : DEFAULT_MIN_WIDTH);

/** The narrowest a row of panels can be. */
export const rowMinWidth = (row: readonly Pick<Panel, "type">[]): number =>
  row.reduce((sum, panel) => sum + minWidthOf(panel.type), 0) + Math.max(0, row.length - 1) * SEPARATOR_WIDTH;

/** The narrowest the workspace can be: its widest row's minimum. */
export const workspaceMinWidth = (rows: readonly (readonly Pick<Panel, "type">[])[]): number =>
  rows.reduce((widest, row) => Math.max(widest, rowMinWidth(row)), 0);

/**
 * Whether the conversation list folds: when the workspace beside it would be
 * narrower than its panels' minimum, the list gives its width up first.
 */
export const listFolds = (workspaceWidth: number, listWidth: number, needed: number): boolean =>
  listWidth > 0 && workspaceWidth < needed;

/**
 * Whether the list folds beside these panels: always in a narrow window,
 * else when the workspace beside it (`room`, null before it is measured)
 * would be narrower than the panels' widest row needs.
 */
export const listFoldedFor = (room: number | null, narrow: boolean, panels: Panel[]): boolean =>
  narrow || (room !== null && listFolds(room, LIST_WIDTH, workspaceMinWidth(groupRows(panels))));

/** A row's layout: each panel's share of the row, in percent, by panel id. */
export type RowLayout = Record<string, number>;

/**
 * The layout of a row after panels joined or left it: a panel that joins
 * gets an even share (100 / n); the panels that stay keep their sizes
 * relative to each other, so the separators between them stay where the
 * operator put them, and share what is left. Without a layout before, the
 * shares are even.
 */
export function keptLayout(before: RowLayout | null, ids: readonly string[]): RowLayout {
  const even = 100 / Math.max(1, ids.length);
  const kept = before ? ids.filter((id) => (before[id] ?? 0) > 0) : [];
  if (kept.length === 0) return Object.fromEntries(ids.map((id) => [id, even]));
  const joined = ids.length - kept.length;
  const left = 100 - joined * even;
  const keptSum = kept.reduce((sum, id) => sum + before![id], 0);
  return Object.fromEntries(ids.map((id) => [id, kept.includes(id) ? (before![id] / keptSum) * left : even]));
}
