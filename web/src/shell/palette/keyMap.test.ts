import { describe, expect, it, vi } from "vitest";
import { KEYED_ACTIONS } from "../actions";
import { TERMINAL_SELECTOR, actionForKey, registerKeyMap, type KeyPress } from "./keyMap";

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

  it("gives every key to one action at most, so the order decides nothing by accident", () => {
    const seen = new Map<string, string>();
    for (const action of KEYED_ACTIONS) {
      for (const key of action.keys ?? []) {
        expect(seen.get(`${key}${action.shift ? "+shift" : ""}`)).toBeUndefined();
        seen.set(`${key}${action.shift ? "+shift" : ""}`, action.id);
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
