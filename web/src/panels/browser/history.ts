// The Browser panel's address history, as pure functions over a small value:
// the panel keeps one in memory per mount and never stores it.
import { normalizeAddress } from "../../stores/address";
import { FARM_DEFAULT_BASE_URL } from "../../stores/farmSettings";

/**
 * Where a Browser panel starts without an address of its own: the home page
 * of the farm's built-in site. Every mount hands its address to a window, so
 * this is a service on this machine and never an outside site nobody asked
 * for; a farm that is not running gets the window's own failure page.
 */
export const START_PAGE = new URL("/", FARM_DEFAULT_BASE_URL).href;

export interface BrowserHistory {
  entries: readonly string[];
  index: number;
}

/**
 * The address a panel opens first: its payload's url when that is a text,
 * normalised like a typed address, so a stored `file:` or `javascript:`
 * address never reaches the window; otherwise the start page.
 */
export function initialAddress(payload: unknown): string {
  const url = payload && typeof payload === "object" ? (payload as { url?: unknown }).url : undefined;
  return (typeof url === "string" && normalizeAddress(url)) || START_PAGE;
}

export const startHistory = (address: string): BrowserHistory => ({ entries: [address], index: 0 });

export const currentAddress = (history: BrowserHistory): string => history.entries[history.index];

/**
 * Goes to what the operator typed or picked. The forward entries are dropped,
 * except when the address is the current one: then nothing changes at all.
 */
export function navigate(history: BrowserHistory, text: string): BrowserHistory {
  const address = normalizeAddress(text);
  if (address === "" || address === currentAddress(history)) return history;
  const entries = [...history.entries.slice(0, history.index + 1), address];
  return { entries, index: entries.length - 1 };
}

export const canGoBack = (history: BrowserHistory) => history.index > 0;
export const canGoForward = (history: BrowserHistory) => history.index < history.entries.length - 1;

export const back = (history: BrowserHistory): BrowserHistory =>
  canGoBack(history) ? { ...history, index: history.index - 1 } : history;

export const forward = (history: BrowserHistory): BrowserHistory =>
  canGoForward(history) ? { ...history, index: history.index + 1 } : history;
