// The workspace services the page calls: the embeddability probe, windows
// for outside pages and the sibling console's token.
import { invoke } from "../bridge";

/**
 * An address written the way a browser writes it before loading it: the host
 * in its ASCII (IDNA) form and the path, query and fragment percent-encoded.
 * The native side reads addresses in exactly this form; a text that does not
 * parse as a URL is returned unchanged so that its own error is reported.
 */
export function webHref(address: string): string {
  try {
    return new URL(address).href;
  } catch {
    return address;
  }
}

/** The probe's verdict: `reason` is "ok" when embeddable, else why not. */
export type { ProbeResult } from "../contract";

export const workspaceApi = {
  // Addresses cross the bridge in the browser's written form, so what the
  // operator typed (a Unicode host, a space in a query) opens as it would in
  // a browser.
  probeUrl: (url: string) => invoke("probe_url", { url: webHref(url) }),
  /** Opens a window of its own for an outside page, replacing the window of `reuseLabel` when given. */
  openExternalWebview: (url: string, title: string | null = null, reuseLabel: string | null = null) =>
    invoke("open_external_webview", { url: webHref(url), title, reuseLabel }),
  /** The sibling console's token; the empty text when there is none. */
  readConsoleToken: () => invoke("read_console_token"),
};
