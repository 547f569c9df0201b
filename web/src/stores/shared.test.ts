// The stores several panels and views share: addresses, farm settings,
// bookmarks and the engine's catalogue.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { hostOf, normalizeAddress } from "./address";
import { BOOKMARKS_KEY, BUILT_IN_BOOKMARKS, createBookmarksStore } from "./bookmarks";
import {
  FARM_CLIENT_ID_KEY,
  FARM_DEFAULT_BASE_URL,
  FARM_TOKEN_KEY,
  FARM_URL_KEY,
  farmClientId,
  farmDashboardUrl,
  isWebBaseUrl,
} from "./farmSettings";
import { createIntrospectionStore, groupByTier, normalizeModels, normalizeTools, type ModelEntry } from "./introspection";
import { MemoryStorage } from "../../tests/support/memoryStorage";

describe("normalizeAddress", () => {
  it.each([
    ["  docs.example.org/guide/start  ", "https://docs.example.org/guide/start"],
    ["Docs.Example.org", "https://Docs.Example.org"],
    ["localhost:5173/app", "http://localhost:5173/app"],
    ["LOCALHOST", "http://LOCALHOST"],
    ["192.168.1.20", "https://192.168.1.20"],
    ["example.org:8080", "https://duckduckgo.com/?q=example.org%3A8080"],
    ["plain words here", "https://duckduckgo.com/?q=plain%20words%20here"],
    ["HTTPS://Example.org/X", "HTTPS://Example.org/X"],
    ["http://a", "http://a"],
    ["   ", ""],
  ])("%j gives %j", (text, address) => {
    expect(normalizeAddress(text)).toBe(address);
  });

  it("names an address by its host and port, or by itself when it does not parse", () => {
    expect(hostOf("https://example.org:8443/path?q=1")).toBe("example.org:8443");
    expect(hostOf("not a url")).toBe("not a url");
  });
});

describe("the farm settings", () => {
  let storage: MemoryStorage;
  beforeEach(() => {
    storage = new MemoryStorage();
    vi.stubGlobal("localStorage", storage);
  });
  afterEach(() => vi.unstubAllGlobals());

  it("builds the dashboard address with the token and client id as single query values", () => {
    storage.setItem(FARM_URL_KEY, "https://farm.example.org/");
    storage.setItem(FARM_TOKEN_KEY, "a&b=c d");
    storage.setItem(FARM_CLIENT_ID_KEY, "client_1");
    expect(farmDashboardUrl()).toBe("https://farm.example.org//farm?token=a%26b%3Dc%20d&client_id=client_1");
  });

  it("falls back to the built-in base URL and an empty token", () => {
    storage.setItem(FARM_URL_KEY, "");
    storage.setItem(FARM_CLIENT_ID_KEY, "x");
    expect(farmDashboardUrl()).toBe(`${FARM_DEFAULT_BASE_URL}/farm?token=&client_id=x`);
  });

  it("makes the client id once from the user agent's letters, digits and underscores, cut at 32", () => {
    expect(farmClientId("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)")).toBe(
      "Mozilla50X11Linuxx86_64AppleWebK",
    );
    expect(storage.getItem(FARM_CLIENT_ID_KEY)).toBe("Mozilla50X11Linuxx86_64AppleWebK");
    expect(farmClientId("Other/1.0")).toBe("Mozilla50X11Linuxx86_64AppleWebK");
    storage.clear();
    expect(farmClientId(undefined)).toBe("vantel");
  });

  it.each([
    ["https://farm.example.org", true],
    ["http://127.0.0.1:9410", true],
    ["/farm", false],
    ["javascript:alert(1)", false],
    ["farm.example.org", false],
  ])("takes %j as a web base URL: %s", (base, web) => {
    expect(isWebBaseUrl(base)).toBe(web);
  });
});

describe("the bookmarks", () => {
  it("start with the built-in entries, add with fresh ids and remove by id across reloads", () => {
    const storage = new MemoryStorage();
    const store = createBookmarksStore(() => storage);
    expect(store.getState().items.map((b) => b.kind)).toEqual(BUILT_IN_BOOKMARKS.map(() => "internal"));
    store.getState().add("Example", "https://example.org/", "site");
    const added = store.getState().items.at(-1)!;
    expect(added).toMatchObject({ title: "Example", url: "https://example.org/", kind: "site" });
    expect(added.id).toMatch(/^bm-\d+-\d{1,3}$/);
    store.getState().remove(BUILT_IN_BOOKMARKS[0].id);
    const again = createBookmarksStore(() => storage);
    expect(again.getState().items.map((b) => b.id)).toEqual([...BUILT_IN_BOOKMARKS.slice(1).map((b) => b.id), added.id]);
  });

  it("drop stored entries that are not whole bookmarks", () => {
    const storage = new MemoryStorage();
    storage.setItem(
      BOOKMARKS_KEY,
      JSON.stringify({ state: { items: [{ id: "bm-1", title: "A", url: "https://a.org/", kind: "site" }, { id: 5 }, "x"] }, version: 0 }),
    );
    expect(createBookmarksStore(() => storage).getState().items).toEqual([{ id: "bm-1", title: "A", url: "https://a.org/", kind: "site" }]);
  });
});

describe("the engine catalogue", () => {
  const model = (name: string, tier: string): ModelEntry => ({ name, tier, provider: "", description: "", kind: "" });

  it.each([
    [[model("a", "fast"), model("b", "router"), model("c", "experimental"), model("d", "")], ["router", "fast", "(untagged)", "experimental"]],
    [[model("a", "x"), model("b", "y"), model("c", "x")], ["x", "y"]],
    [[], []],
  ])("groups models by tier in the tier order", (models, tiers) => {
    expect(groupByTier(models).map((group) => group.tier)).toEqual(tiers);
  });

  it("takes every field of an engine entry as text and skips entries that are not objects", () => {
    expect(normalizeModels([{ name: "m", tier: 3, provider: null }, 7, null, ["x"]])).toEqual([
      { name: "m", tier: "3", provider: "", description: "", kind: "" },
    ]);
    expect(normalizeTools([{ name: "read_file", doc: { a: 1 } }])).toEqual([{ name: "read_file", doc: '{"a":1}' }]);
    expect(normalizeTools("not a list")).toEqual([]);
  });

  it("fetches once by itself, also after a failure, and again on refresh", async () => {
    const introspect = vi.fn().mockRejectedValueOnce("no engine").mockResolvedValue({ tools: [{ name: "t", doc: "d" }], models: [], source: "/src" });
    const store = createIntrospectionStore(introspect);
    await Promise.all([store.getState().ensure(), store.getState().ensure()]);
    expect(introspect).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ error: "no engine", fetched: true, loading: false, tools: [] });
    await store.getState().ensure();
    expect(introspect).toHaveBeenCalledTimes(1);
    await store.getState().refresh();
    expect(store.getState()).toMatchObject({ error: null, source: "/src", tools: [{ name: "t", doc: "d" }] });
  });
});
