// Addresses typed by the operator, and how the page names them.

/** The web-search service for text that is not an address; it takes the query as q. */
export const SEARCH_URL = "https://duckduckgo.com/";

const LOCALHOST = /^localhost(:\d+)?(\/.*)?$/i;
const DOTTED_HOST = /^[a-z0-9_-]+(\.[a-z0-9_-]+)+(\/.*)?$/i;

/** The address to open for what the operator typed; the empty text when there is nothing to open. */
export function normalizeAddress(text: string): string {
  const trimmed = text.trim();
  if (trimmed === "") return "";
  if (/^https?:\/\//i.test(trimmed)) return trimmed;
  if (LOCALHOST.test(trimmed)) return `http://${trimmed}`;
  if (DOTTED_HOST.test(trimmed)) return `https://${trimmed}`;
  return `${SEARCH_URL}?q=${encodeURIComponent(trimmed)}`;
}

/** The host (with port) of an address, or the text itself when it does not parse as a URL. */
export function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}
