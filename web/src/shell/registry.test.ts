import { describe, expect, it } from "vitest";
import { PANEL_ORDERS, PANEL_TYPES, VIEW_IDS, panelOrder, type PanelType } from "../stores/workspaceTypes";
import { keyLabel } from "../ui/keyLabel";
import { actionById, allActions, defineAction, hintOf, panelOpenActionId, tabActionId, tipOf } from "./actions";
import { PALETTE_ORDER } from "./palette/commands";
import { PANELS, QUICK_ADD, RAIL_TABS, VIEWS, panelTitle, panelTypeOfTab, tooltipOf } from "./registry";

const panelTypes = Object.keys(PANEL_TYPES) as PanelType[];
const railIds = RAIL_TABS.map((tab) => tab.id);
const paletteIds = PALETTE_ORDER.filter((entry): entry is string => typeof entry === "string");

describe("the registry", () => {
  it("gives every panel type a body and a rail tab of its own, and every view a component and a tab after them", () => {
    expect(Object.keys(PANELS).sort()).toEqual([...panelTypes].sort());
    expect(Object.keys(VIEWS).sort()).toEqual([...VIEW_IDS].sort());
    expect(new Set(railIds).size).toBe(railIds.length);
    for (const type of panelTypes) {
      expect(panelTypeOfTab(PANEL_TYPES[type].tab)).toBe(type);
      expect(panelTitle(type)).toBe(PANEL_TYPES[type].title);
    }
    // The panel tabs come first, in their rail order; the views follow in theirs.
    expect(railIds).toEqual([...PANEL_ORDERS.rail.map((type) => PANEL_TYPES[type].tab), ...VIEW_IDS]);
    expect(RAIL_TABS.map((tab) => tab.view)).toEqual([...PANEL_ORDERS.rail.map(() => null), ...VIEW_IDS]);
    expect(panelTitle("no-such-type")).toBeNull();
  });

  it.each([
    ["conversation", "Conversation (Ctrl+1; Ctrl+Shift+1 in the terminal)", "ai"],
    ["browser", "Browser (Ctrl+5; Ctrl+Shift+5 in the terminal)", "browser"],
    ["datasets", "Datasets (Ctrl+0; Ctrl+Shift+0 in the terminal)", null],
    ["routing", "Routing", null],
    ["settings", "Settings", null],
  ])("gives tab %s the tooltip %s and opens %s", (id, tooltip, type) => {
    expect(tooltipOf(RAIL_TABS.find((tab) => tab.id === id)!)).toBe(tooltip);
    expect(panelTypeOfTab(id)).toBe(type);
  });

  it("takes every order of the panel types as naming each type once", () => {
    for (const order of Object.values(PANEL_ORDERS)) expect([...order].sort()).toEqual([...panelTypes].sort());
    expect(() => panelOrder(panelTypes.slice(1))).toThrow(`The panel order leaves out ${panelTypes[0]}`);
    expect(() => panelOrder([...panelTypes, "ai"])).toThrow("The panel order names ai twice");
  });

  it("quick-adds each panel type once, a type that is not single selecting the conversation tab", () => {
    expect(QUICK_ADD.map((item) => item.type)).toEqual(PANEL_ORDERS.quickAdd);
    for (const { type, tab } of QUICK_ADD) expect(tab).toBe(PANEL_TYPES[type].single ? PANEL_TYPES[type].tab : "conversation");
    expect(QUICK_ADD.find((item) => item.type === "browser")?.tab).toBe("conversation");
  });
});

describe("the action table", () => {
  it("gives the tab actions the digit keys of the first ten tabs and none to the last two", () => {
    expect(RAIL_TABS.map((tab) => actionById(tabActionId(tab.id))).map((action) => [action.id, action.label, action.hint ?? null, action.keys ?? null])).toEqual(
      RAIL_TABS.map((tab, index) => [
        `tab:${tab.id}`,
        `Go to ${tab.label}`,
        index < 10 ? `Ctrl+${(index + 1) % 10}` : null,
        index < 10 ? [String((index + 1) % 10)] : null,
      ]),
    );
  });

  it("has an action to open each panel type, named for its title", () => {
    for (const type of panelTypes) expect(actionById(panelOpenActionId(type)).label).toBe(`Open ${PANEL_TYPES[type].title} panel`);
  });

  it("refuses a second action with an id already taken, and an id that names no action", () => {
    expect(() => defineAction({ ...actionById("conv:new") })).toThrow("The action conv:new is defined twice");
    expect(() => actionById("conv:none")).toThrow("No action has the id conv:none");
    expect(() => hintOf("conv:none")).toThrow("No action has the id conv:none");
    expect(allActions().filter((action) => action.id === "conv:new")).toHaveLength(1);
  });

  it("shows a hint exactly on the actions a key runs, naming one of those keys", () => {
    for (const action of allActions()) {
      expect(action.hint !== undefined, action.id).toBe(action.keys !== undefined);
      if (action.keys) expect(action.keys.map((key) => keyLabel(key.toUpperCase(), action.shift))).toContain(action.hint);
    }
  });

  it("names in each keyed action's tooltip its key and, where it differs, the terminal's Shift form", () => {
    expect(["panel:close", "palette:toggle", "help:shortcuts", "tab:terminal", "conv:pin", "settings:toggle-internal"].map(tipOf)).toEqual([
      "Ctrl+W; Ctrl+Shift+W in the terminal",
      "Ctrl+K; Ctrl+Shift+K in the terminal",
      "Ctrl+/; Ctrl+Shift+/ in the terminal",
      "Ctrl+2; Ctrl+Shift+2 in the terminal",
      "Ctrl+Shift+P",
      "",
    ]);
  });

  it("reaches every action from the palette or the keyboard, and lists none twice in the palette", () => {
    expect(new Set(paletteIds).size).toBe(paletteIds.length);
    const unreached = allActions().filter((action) => !paletteIds.includes(action.id) && action.keys === undefined);
    expect(unreached.map((action) => action.id)).toEqual([]);
    // Every rail tab and every panel type has its command in the palette.
    for (const tab of RAIL_TABS) expect(paletteIds).toContain(tabActionId(tab.id));
    for (const type of panelTypes) expect(paletteIds).toContain(panelOpenActionId(type));
  });

});
