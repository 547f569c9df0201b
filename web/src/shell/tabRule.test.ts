// The tab-to-panel rule: its run at start focuses a panel that is already
// open, while a change of tab afterwards is the operator's own and opens a
// panel as the tab's type does (a new one for Browser, the one for single types).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../tests/support/memoryStorage";
import type { Panel } from "../stores/panelLayout";
import { usePanelsStore } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import type { TabId } from "../stores/workspaceTypes";
import { startTabRule } from "./tabRule";

const panel = (id: string, type: string, focused = false): Panel => ({ id, type, focused });

/** The panels in order by id, the focused one marked with "*". */
const shown = () => usePanelsStore.getState().panels.map((p) => `${p.id}${p.focused ? "*" : ""}`);

let stop: (() => void) | undefined;
beforeEach(() => {
  stop = undefined;
  vi.stubGlobal("localStorage", new MemoryStorage());
});
afterEach(() => {
  stop?.();
  vi.unstubAllGlobals();
});

function startOn(tab: TabId, panels: Panel[], runNow = true) {
  usePanelsStore.setState({ panels });
  useTabsStore.setState({ active: tab });
  stop = startTabRule(runNow);
}

describe("the tab rule at start", () => {
  it.each<[string, TabId, Panel[], string[]]>([
    ["focuses the one open Browser panel", "browser", [panel("ai", "ai", true), panel("b1", "browser")], ["ai", "b1*"]],
    [
      "keeps the focused Browser panel among several",
      "browser",
      [panel("b1", "browser"), panel("ai", "ai"), panel("b2", "browser", true)],
      ["b1", "ai", "b2*"],
    ],
    [
      "focuses the first Browser panel when none of them has the focus",
      "browser",
      [panel("ai", "ai", true), panel("b1", "browser"), panel("b2", "browser")],
      ["ai", "b1*", "b2"],
    ],
    ["focuses an open single panel", "terminal", [panel("t1", "terminal"), panel("ai", "ai", true)], ["t1*", "ai"]],
    ["leaves the panels alone on a view tab", "settings", [panel("ai", "ai", true), panel("b1", "browser")], ["ai*", "b1"]],
  ])("%s", (_label, tab, panels, expected) => {
    startOn(tab, panels);
    expect(shown()).toEqual(expected);
  });

  it("adds a panel of the tab's type when none is open", () => {
    startOn("browser", [panel("ai", "ai", true)]);
    const panels = usePanelsStore.getState().panels;
    expect(panels.map((p) => [p.type, p.focused])).toEqual([["ai", false], ["browser", true]]);
  });

  it("does nothing at start when asked not to run now", () => {
    startOn("browser", [panel("ai", "ai", true)], false);
    expect(shown()).toEqual(["ai*"]);
  });
});

describe("the tab rule after start", () => {
  it("adds another Browser panel when the operator selects the Browser tab", () => {
    startOn("conversation", [panel("ai", "ai", true), panel("b1", "browser")]);
    useTabsStore.getState().setActive("browser");
    const types = usePanelsStore.getState().panels.map((p) => p.type);
    expect(types).toEqual(["ai", "browser", "browser"]);
    expect(usePanelsStore.getState().panels.at(-1)!.focused).toBe(true);
  });

  it("focuses the open single panel when the operator selects its tab", () => {
    startOn("conversation", [panel("ai", "ai", true), panel("t1", "terminal")]);
    useTabsStore.getState().setActive("terminal");
    expect(shown()).toEqual(["ai", "t1*"]);
  });

  it("stops following the tab once stopped", () => {
    startOn("conversation", [panel("ai", "ai", true)]);
    stop?.();
    stop = undefined;
    useTabsStore.getState().setActive("browser");
    expect(shown()).toEqual(["ai*"]);
  });
});
