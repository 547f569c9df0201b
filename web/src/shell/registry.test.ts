import { describe, expect, it } from "vitest";
import { PANEL_TAB_IDS, PANEL_TYPES, VIEW_IDS } from "../stores/workspaceTypes";
import { NEW_CONVERSATION, PANEL_ACTIONS, PANEL_OPEN_ACTIONS, TAB_ACTIONS, actionById } from "./actions";
import { PANEL_BODIES, QUICK_ADD, RAIL_TABS, VIEWS, panelTypeOfTab, tooltipOf } from "./registry";

describe("the registry", () => {
  it("has one rail tab per tab id, panel tabs first, and a body for every panel type and view", () => {
    expect(RAIL_TABS.map((tab) => tab.id)).toEqual([...PANEL_TAB_IDS, ...VIEW_IDS]);
    expect(Object.keys(PANEL_BODIES).sort()).toEqual(Object.keys(PANEL_TYPES).sort());
    expect(Object.keys(VIEWS).sort()).toEqual([...VIEW_IDS].sort());
  });

  it.each([
    ["conversation", "Conversation (Ctrl+1)", "ai"],
    ["browser", "Browser (Ctrl+5)", "browser"],
    ["datasets", "Datasets (Ctrl+0)", null],
    ["routing", "Routing", null],
    ["settings", "Settings", null],
  ])("gives tab %s the tooltip %s and opens %s", (id, tooltip, type) => {
    expect(tooltipOf(RAIL_TABS.find((tab) => tab.id === id)!)).toBe(tooltip);
    expect(panelTypeOfTab(id)).toBe(type);
  });

  it("quick-adds each panel type once, the browser selecting the conversation tab", () => {
    expect(QUICK_ADD.map((item) => [PANEL_TYPES[item.type].title, item.tab])).toEqual([
      ["Conversation", "conversation"],
      ["Terminal", "terminal"],
      ["Code", "code"],
      ["Workflow", "workflow"],
      ["Farm", "farm"],
      ["Browser", "conversation"],
    ]);
  });
});

describe("the action table", () => {
  it("gives the tab actions the digit keys of the first ten tabs and none to the last two", () => {
    expect(TAB_ACTIONS.map((action) => [action.id, action.label, action.hint ?? null, action.keys ?? null])).toEqual(
      RAIL_TABS.map((tab, index) => [
        `tab:${tab.id}`,
        `Go to ${tab.label}`,
        index < 10 ? `Ctrl+${(index + 1) % 10}` : null,
        index < 10 ? [String((index + 1) % 10)] : null,
      ]),
    );
  });

  it("lists the panel commands in the palette's order with their keys", () => {
    expect(PANEL_OPEN_ACTIONS.map((action) => action.label)).toEqual([
      "Open Conversation panel",
      "Open Terminal panel",
      "Open Farm panel",
      "Open Code panel",
      "Open Workflow panel",
      "Open Browser panel",
    ]);
    expect(PANEL_ACTIONS.map((action) => [action.id, action.hint])).toEqual([
      ["panel:close", "Ctrl+W"],
      ["panel:duplicate", "Ctrl+\\"],
      ["panel:split-down", "Ctrl+D"],
    ]);
    expect(actionById("conv:new")).toBe(NEW_CONVERSATION);
    expect(new Set([NEW_CONVERSATION, ...TAB_ACTIONS, ...PANEL_OPEN_ACTIONS, ...PANEL_ACTIONS].map((a) => a.id)).size).toBe(
      1 + 12 + 6 + 3,
    );
  });
});
