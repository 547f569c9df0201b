import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import { createPreferencesStore, PREFERENCES_KEY } from "./preferences";
import { createTabsStore, TABS_KEY } from "./tabs";
import { createPolicyStore, POLICY_KEY } from "./policy";
import { createPanelsStore, PANELS_KEY } from "./panels";

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const open = {
  preferences: () => createPreferencesStore(() => storage),
  tabs: () => createTabsStore(() => storage),
  policy: () => createPolicyStore(() => storage),
  panels: () => createPanelsStore(() => storage),
};

describe("the envelope", () => {
  test("every change writes only the persisted fields under the key, version 0", () => {
    const tabs = open.tabs();
    tabs.getState().setActive("terminal");
    expect(storage.entries.get(TABS_KEY)).toBe('{"state":{"active":"terminal","showInternal":false},"version":0}');
    const prefs = open.preferences();
    prefs.getState().setSystemPrompt("be brief");
    expect(storage.json(PREFERENCES_KEY)).toEqual({
      state: { variantOverride: null, codeRoot: "Projects", systemPrompt: "be brief" },
      version: 0,
    });
    const policy = open.policy();
    policy.getState().toggleApproved("fs.read");
    expect(storage.json(POLICY_KEY)).toEqual({ state: { approved: ["fs.read"], planMode: false }, version: 0 });
  });

  test("a set call that changes nothing still writes the envelope", () => {
    const tabs = open.tabs();
    tabs.setState({});
    expect(storage.json(TABS_KEY)).toEqual({ state: { active: "conversation", showInternal: false }, version: 0 });
  });

  test("a new store reads what an earlier one wrote, before any render", () => {
    open.panels().getState().addPanel("terminal");
    open.preferences().getState().setVariantOverride("kestrane-mini");
    expect(open.panels().getState().panels.map((p) => [p.type, p.focused])).toEqual([
      ["ai", false],
      ["terminal", true],
    ]);
    expect(open.preferences().getState().variantOverride).toBe("kestrane-mini");
  });

  test.each([
    ["absent version", '{"state":{"active":"code"}}', "code"],
    ["version 0", '{"state":{"active":"code"},"version":0}', "code"],
    ["another version", '{"state":{"active":"code"},"version":1}', "conversation"],
    ["invalid JSON", "{not json", "conversation"],
    ["a list", "[1,2]", "conversation"],
    ["state not an object", '{"state":"code","version":0}', "conversation"],
    ["no state", '{"version":0}', "conversation"],
  ])("an envelope with %s loads active = %s", (_label, text, active) => {
    storage.entries.set(TABS_KEY, text);
    const tabs = open.tabs();
    expect(tabs.getState().active).toBe(active);
    expect(tabs.getState().showInternal).toBe(false);
  });

  test("invalid JSON is overwritten by the next change", () => {
    storage.entries.set(TABS_KEY, "{oops");
    open.tabs().getState().toggleInternal();
    expect(storage.json(TABS_KEY)).toEqual({ state: { active: "conversation", showInternal: true }, version: 0 });
  });

  test("unknown stored fields and action names are not taken over", () => {
    storage.entries.set(TABS_KEY, '{"state":{"active":"tools","setActive":5,"extra":1},"version":0}');
    const state = open.tabs().getState();
    expect(state.active).toBe("tools");
    expect(typeof state.setActive).toBe("function");
    expect("extra" in state).toBe(false);
  });
});

describe("field checks fall back per field", () => {
  test.each([
    [PREFERENCES_KEY, open.preferences, { variantOverride: 3, codeRoot: "Projects/x", systemPrompt: null },
      { variantOverride: null, codeRoot: "Projects/x", systemPrompt: "" }],
    [PREFERENCES_KEY, open.preferences, { variantOverride: "v2", codeRoot: ["a"], systemPrompt: "hi" },
      { variantOverride: "v2", codeRoot: "Projects", systemPrompt: "hi" }],
    [TABS_KEY, open.tabs, { active: 7, showInternal: "yes" }, { active: "conversation", showInternal: false }],
    [POLICY_KEY, open.policy, { approved: "fs.read", planMode: 1 }, { approved: [], planMode: false }],
    [POLICY_KEY, open.policy, { approved: ["a", 2, null, "b"], planMode: true }, { approved: ["a", "b"], planMode: true }],
    [PANELS_KEY, open.panels, { panels: { id: "x" } }, { panels: [{ id: "ai-default", type: "ai", focused: true }] }],
    [PANELS_KEY, open.panels, { panels: "ai" }, { panels: [{ id: "ai-default", type: "ai", focused: true }] }],
    [PANELS_KEY, open.panels, { panels: [] }, { panels: [] }],
  ])("%s %#", (key, make, stored, expected) => {
    storage.entries.set(key, JSON.stringify({ state: stored, version: 0 }));
    const state = make().getState() as unknown as Record<string, unknown>;
    for (const [field, value] of Object.entries(expected)) expect(state[field]).toEqual(value);
  });

  test("malformed panel entries are dropped and the rest kept in order", () => {
    const stored = [
      { id: "terminal-1-2", type: "terminal", focused: true, row: 1 },
      "junk",
      { id: 5, type: "code" },
      { id: "browser-1-3", type: "browser", focused: true, payload: { url: "https://example.org" }, row: -2 },
      { id: "terminal-1-2", type: "code" },
      { id: "x-1-1", type: "mystery", row: 1.5 },
    ];
    storage.entries.set(PANELS_KEY, JSON.stringify({ state: { panels: stored }, version: 0 }));
    expect(open.panels().getState().panels).toEqual([
      { id: "terminal-1-2", type: "terminal", focused: true, row: 1 },
      { id: "browser-1-3", type: "browser", focused: false, payload: { url: "https://example.org" } },
      { id: "x-1-1", type: "mystery", focused: false },
    ]);
  });
});

describe("storage failures", () => {
  test("a failing write is caught: the change stays in memory and a warning is logged", () => {
    const tabs = open.tabs();
    storage.failWrites = true;
    expect(() => tabs.getState().setActive("code")).not.toThrow();
    expect(tabs.getState().active).toBe("code");
    expect(console.warn).toHaveBeenCalled();
    expect(storage.entries.has(TABS_KEY)).toBe(false);
  });

  test("storage that cannot be read gives the defaults", () => {
    storage.entries.set(TABS_KEY, '{"state":{"active":"code"},"version":0}');
    storage.failReads = true;
    expect(open.tabs().getState().active).toBe("conversation");
  });

  test("without any storage the store works in memory and warns at each change", () => {
    const tabs = createTabsStore(() => null);
    tabs.getState().setActive("code");
    tabs.getState().setActive("tools");
    expect(tabs.getState().active).toBe("tools");
    expect(console.warn).toHaveBeenCalledTimes(2);
  });
});

describe("policy actions", () => {
  test("toggleApproved keeps marking order and removes on the second toggle", () => {
    const policy = open.policy().getState();
    policy.toggleApproved("a");
    policy.toggleApproved("b");
    policy.toggleApproved("a");
    policy.toggleApproved("c");
    const state = open.policy().getState();
    expect(state.approved).toEqual(["b", "c"]);
    expect([state.isApproved("a"), state.isApproved("b")]).toEqual([false, true]);
    state.togglePlanMode();
    expect(open.policy().getState().planMode).toBe(true);
  });
});
