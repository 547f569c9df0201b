// The farm dashboard's settings: bare texts in local storage (no envelope),
// read afresh wherever they are used. The sync token is the operator's secret:
// it is read and written here and shown nowhere in clear.

export const FARM_URL_KEY = "draxe-farm-url";
export const FARM_TOKEN_KEY = "draxe-farm-token";
export const FARM_CLIENT_ID_KEY = "draxe-farm-client-id";

/**
 * The dashboard's base URL when none is set: the farm service on this machine,
 * so a token saved before any address is never sent to an outside site.
 */
export const FARM_DEFAULT_BASE_URL = "http://127.0.0.1:9410";

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage that cannot be written keeps the previous value
  }
}

/** The base URL exactly as stored, or the built-in one when absent or empty. */
export const readFarmBaseUrl = (): string => read(FARM_URL_KEY) || FARM_DEFAULT_BASE_URL;
export const writeFarmBaseUrl = (url: string) => write(FARM_URL_KEY, url);
export const readFarmToken = (): string => read(FARM_TOKEN_KEY) ?? "";
export const writeFarmToken = (token: string) => write(FARM_TOKEN_KEY, token);

/** This installation's client id: made once from the web view's user agent and kept. */
export function farmClientId(userAgent: string | undefined = typeof navigator === "undefined" ? undefined : navigator.userAgent): string {
  const stored = read(FARM_CLIENT_ID_KEY);
  if (stored) return stored;
  const made = userAgent ? userAgent.replace(/[^A-Za-z0-9_]+/g, "").slice(0, 32) : "vantel";
  write(FARM_CLIENT_ID_KEY, made);
  return made;
}

/** The dashboard address: base URL, "/farm", the token and the client id as query values. */
export const farmDashboardUrl = (): string =>
  `${readFarmBaseUrl()}/farm?token=${encodeURIComponent(readFarmToken())}&client_id=${encodeURIComponent(farmClientId())}`;

/** Whether the base URL is an absolute web address, the only kind the farm frame may show. */
export function isWebBaseUrl(base: string): boolean {
  try {
    const url = new URL(base);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}
