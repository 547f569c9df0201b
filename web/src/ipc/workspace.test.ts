import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn(async (..._args: unknown[]) => null);
vi.mock("../bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { webHref, workspaceApi } = await import("./workspace");

describe("addresses crossing the bridge", () => {
  beforeEach(() => invoke.mockClear());

  it.each([
    ["https://de.wikipedia.org/wiki/Köln", "https://de.wikipedia.org/wiki/K%C3%B6ln"],
    ["https://münchen.de/", "https://xn--mnchen-3ya.de/"],
    ["https://Example.COM:443/a b?q=x y#f g", "https://example.com/a%20b?q=x%20y#f%20g"],
    ['http://127.0.0.1:8080/p|q?q="{x}"', "http://127.0.0.1:8080/p|q?q=%22{x}%22"],
    ["not an address", "not an address"],
    ["", ""],
  ])("%s is written %s", (typed, written) => {
    expect(webHref(typed)).toBe(written);
  });

  it("go to the window and the probe in the browser's written form", async () => {
    await workspaceApi.openExternalWebview("https://münchen.de/Straße", "Title", "vantel-browser");
    await workspaceApi.probeUrl("https://münchen.de/");
    expect(invoke.mock.calls).toEqual([
      ["open_external_webview", { url: "https://xn--mnchen-3ya.de/Stra%C3%9Fe", title: "Title", reuseLabel: "vantel-browser" }],
      ["probe_url", { url: "https://xn--mnchen-3ya.de/" }],
    ]);
  });
});
