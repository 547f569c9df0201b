import { describe, expect, it, vi } from "vitest";
import { KEYED_ACTIONS } from "../actions";
import { TERMINAL_SELECTOR, actionForKey, keyPlace, registerKeyMap, type KeyPress } from "./keyMap";

// A target that sits inside the elements matching the selectors given.
const inside = (...selectors: string[]) => ({ closest: (selector: string) => (selectors.includes(selector) ? {} : null) });
const composer = inside(".vantel-composer");
const terminal = inside(TERMINAL_SELECTOR, ".vantel-panel");

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: true,
  metaKey: false,
  shiftKey: false,
  target: composer as unknown as EventTarget,
  ...mods,
});

const idFor = (p: KeyPress) => actionForKey(p)?.id ?? null;

describe("the global key map", () => {
  it.each([
    ["k", {}, "palette:toggle"],
    ["K", { shiftKey: true }, "palette:toggle"],
    ["/", {}, "help:shortcuts"],
    ["?", { shiftKey: true }, "help:shortcuts"],
    ["w", {}, "panel:close"],
    ["W", { shiftKey: true }, "panel:close"],
    ["\\", {}, "panel:duplicate"],
    ["d", {}, "panel:split-down"],
    ["D", { shiftKey: true }, "panel:split-down"],
    ["P", { shiftKey: true }, "conv:pin"],
    ["p", { shiftKey: true }, "conv:pin"],
    ["p", {}, null],
    ["P", {}, null],
    ["n", {}, "conv:new"],
    ["N", { shiftKey: true }, "conv:new"],
    [".", {}, "chat:stop"],
    ["e", {}, "conv:copy-markdown"],
    ["[", {}, "conv:previous"],
    ["]", {}, "conv:next"],
    ["1", {}, "tab:conversation"],
    ["9", {}, "tab:memory"],
    ["0", {}, "tab:datasets"],
    ["k", { ctrlKey: false, metaKey: true }, "palette:toggle"],
    ["x", {}, null],
    ["Enter", {}, null],
    ["k", { ctrlKey: false }, null],
  ] as const)("%s with %o runs %s", (key, mods, id) => {
    expect(idFor(press(key, mods))).toBe(id);
  });

  // What the layout prints differs from the key's place: Shift+1 prints "!"
  // on a US keyboard, an AZERTY one prints "&" for 1 without Shift, a German
  // one prints "/" for Shift+7. Outside the terminal a shifted sign stays
  // what it prints (the editor folds code on Ctrl+Shift+[).
  it.each([
    ["!", "Digit1", { shiftKey: true }, "tab:conversation"],
    ["@", "Digit2", { shiftKey: true }, "tab:terminal"],
    [")", "Digit0", { shiftKey: true }, "tab:datasets"],
    ["&", "Digit1", {}, "tab:conversation"],
    ["?", "Slash", { shiftKey: true }, "help:shortcuts"],
    ["/", "Digit7", { shiftKey: true }, "help:shortcuts"],
    ["7", "Digit7", {}, "tab:model"],
    ["|", "Backslash", { shiftKey: true }, null],
    ["{", "BracketLeft", { shiftKey: true }, null],
    [">", "Period", { shiftKey: true }, null],
    ["ö", "Semicolon", {}, null],
    ["x", "KeyK", {}, null],
  ] as const)("%s at %s with %o runs %s", (key, code, mods, id) => {
    expect(idFor(press(key, { code, ...mods }))).toBe(id);
  });

  it("names the places of digits and signs, and none for letters and named keys", () => {
    expect(["1", "0", "/", "\\", "[", "]", ".", "k", "Enter"].map(keyPlace)).toEqual([
      "Digit1",
      "Digit0",
      "Slash",
      "Backslash",
      "BracketLeft",
      "BracketRight",
      "Period",
      null,
      null,
    ]);
  });

  it("takes the Shift form of every shortcut inside the terminal, but not its copy and paste", () => {
    const target = terminal as unknown as EventTarget;
    const shifted = (key: string, code: string) => idFor(press(key, { target, code, shiftKey: true }));
    expect(shifted("K", "KeyK")).toBe("palette:toggle");
    expect(shifted("?", "Slash")).toBe("help:shortcuts");
    expect(shifted("!", "Digit1")).toBe("tab:conversation");
    expect(shifted("W", "KeyW")).toBe("panel:close");
    expect(shifted("D", "KeyD")).toBe("panel:split-down");
    expect(shifted("P", "KeyP")).toBe("conv:pin");
    expect(shifted(">", "Period")).toBe("chat:stop");
    expect(shifted("|", "Backslash")).toBe("panel:duplicate");
    expect(shifted("{", "BracketLeft")).toBe("conv:previous");
    expect(shifted("}", "BracketRight")).toBe("conv:next");
    expect(shifted("_", "Minus")).toBeNull();
    expect(shifted("C", "KeyC")).toBeNull();
    expect(shifted("V", "KeyV")).toBeNull();
    // Not even an action keyed to them takes the terminal's copy and paste there.
    const run = () => {};
    const copy = [{ id: "c", label: "C", category: "T", keys: ["c", "C"], run }];
    expect(actionForKey(press("C", { target, code: "KeyC", shiftKey: true }), copy)).toBeNull();
    expect(actionForKey(press("C", { code: "KeyC", shiftKey: true }), copy)?.id).toBe("c");
  });

  it("leaves Control presses inside the terminal to the shell, and Meta acts there", () => {
    const target = terminal as unknown as EventTarget;
    for (const key of ["k", "d", "w", "c", "1", "["]) expect(idFor(press(key, { target }))).toBeNull();
    expect(idFor(press("k", { target, ctrlKey: false, metaKey: true }))).toBe("palette:toggle");
    expect(idFor(press("1", { target, ctrlKey: true, metaKey: true }))).toBe("tab:conversation");
  });

  it("reads presses from a target that is not an element (the window) as outside the terminal", () => {
    expect(idFor(press("k", { target: {} as EventTarget }))).toBe("palette:toggle");
    expect(idFor(press("k", { target: null }))).toBe("palette:toggle");
  });

  it("ignores presses while an input method composes", () => {
    expect(idFor(press("k", { isComposing: true }))).toBeNull();
  });

  it("gives every key and every key's place to one action at most, so the order decides nothing by accident", () => {
    const seen = new Map<string, string>();
    const places = new Map<string, string>();
    for (const action of KEYED_ACTIONS) {
      for (const key of action.keys ?? []) {
        expect(seen.get(`${key}${action.shift ? "+shift" : ""}`)).toBeUndefined();
        seen.set(`${key}${action.shift ? "+shift" : ""}`, action.id);
      }
      for (const place of new Set((action.keys ?? []).map(keyPlace))) {
        if (place === null) continue;
        expect(places.get(place)).toBeUndefined();
        places.set(place, action.id);
      }
    }
  });

  it("listens in the capture phase, runs the action once and stops a handled press", () => {
    const listeners: ((event: KeyboardEvent) => void)[] = [];
    const target = {
      addEventListener: vi.fn((_type: string, fn: (event: KeyboardEvent) => void, capture: boolean) => {
        expect(capture).toBe(true);
        listeners.push(fn);
      }),
      removeEventListener: vi.fn(),
    } as unknown as Window;
    const run = vi.fn();
    const stop = registerKeyMap(target, [{ id: "x", label: "X", category: "T", keys: ["k"], run }]);
    const event = (key: string) => ({ ...press(key), preventDefault: vi.fn(), stopPropagation: vi.fn() }) as unknown as KeyboardEvent;
    const handled = event("k");
    const passed = event("j");
    listeners[0](handled);
    listeners[0](passed);
    expect(run).toHaveBeenCalledTimes(1);
    expect(handled.preventDefault).toHaveBeenCalled();
    expect(handled.stopPropagation).toHaveBeenCalled();
    expect(passed.preventDefault).not.toHaveBeenCalled();
    stop();
    expect(target.removeEventListener).toHaveBeenCalledWith("keydown", listeners[0], true);
  });
});
