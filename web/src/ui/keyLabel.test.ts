import { describe, expect, it } from "vitest";
import { keyCaps, keyLabel, keysLabel, keyTip } from "./keyLabel";

describe("shortcut labels", () => {
  it.each([
    ["K", false, false, "Ctrl+K", ["Ctrl", "K"]],
    ["P", true, false, "Ctrl+Shift+P", ["Ctrl", "Shift", "P"]],
    ["\\", false, false, "Ctrl+\\", ["Ctrl", "\\"]],
    ["1..0", false, false, "Ctrl+1..0", ["Ctrl", "1..0"]],
    ["+", false, false, "Ctrl++", ["Ctrl", "+"]],
    ["K", false, true, "⌘K", ["⌘", "K"]],
    ["P", true, true, "⌘⇧P", ["⌘", "⇧", "P"]],
  ])("%s (shift %s, Mac %s) reads %s", (key, shift, apple, label, caps) => {
    expect(keyLabel(key, shift, apple)).toBe(label);
    expect(keyCaps(label)).toEqual(caps);
  });

  it.each([
    [["n", "N"], false, false, "Ctrl+N"],
    [["P", "p"], true, false, "Ctrl+Shift+P"],
    [["/", "?"], false, false, "Ctrl+/"],
    [["1"], false, false, "Ctrl+1"],
    [["k", "K"], false, true, "⌘K"],
  ])("labels the keys %j (shift %s, Mac %s) by the first, %s", (keys, shift, apple, label) => {
    expect(keysLabel(keys, shift, apple)).toBe(label);
  });

  it.each([
    ["W", false, false, "Ctrl+W; Ctrl+Shift+W in the terminal"],
    ["2", false, false, "Ctrl+2; Ctrl+Shift+2 in the terminal"],
    ["P", true, false, "Ctrl+Shift+P"],
    ["W", false, true, "⌘W"],
  ])("names %s (shift %s, Mac %s) in a tooltip as %s", (key, shift, apple, tip) => {
    expect(keyTip(key, shift, apple)).toBe(tip);
  });

  it("names Ctrl on the Linux the tests run on", () => {
    expect(keyLabel("N")).toBe("Ctrl+N");
  });
});
