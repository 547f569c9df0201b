// What the Farm panel shows of its settings. The dashboard address carries the
// sync token in its query, so every text the panel shows is built from the
// base URL or has that query taken out.
import { farmDashboardUrl, isWebBaseUrl, readFarmBaseUrl } from "../../stores/farmSettings";

export interface FarmTarget {
  base: string;
  /** The address the frame, the probe and the windows are given. */
  address: string;
  /** Whether the base URL is an absolute http or https address; nothing is loaded otherwise. */
  web: boolean;
  /** The tool bar's label: the dashboard's host, or the base URL text when the address does not parse. */
  label: string;
  /** The tool bar's tooltip: the address without its query. */
  tooltip: string;
}

export function farmTarget(): FarmTarget {
  const base = readFarmBaseUrl();
  const address = farmDashboardUrl();
  let host = "";
  try {
    host = new URL(address).host;
  } catch {
    // the base URL text stands in for the host
  }
  return { base, address, web: isWebBaseUrl(base), label: host || base, tooltip: `${base}/farm` };
}

/**
 * An error text with the dashboard address's query taken out wherever it
 * appears, so a native error that echoes the address never shows the token.
 */
export function withoutQuery(text: string, address: string): string {
  const at = address.indexOf("?");
  if (at < 0) return text;
  const query = address.slice(at + 1);
  return text.split(`?${query}`).join("").split(query).join("");
}
