import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, test } from "vitest";
import { lazyPart, useLazyPart } from "./lazyPart";

/** An importer whose loads the test settles by hand. */
function importer<M>() {
  const loads: { resolve(m: M): void; reject(e: Error): void }[] = [];
  const load = () => new Promise<M>((resolve, reject) => loads.push({ resolve, reject }));
  return { load, loads };
}

describe("a lazily loaded part", () => {
  test("loads once for every caller, keeps the module and tells its listeners", async () => {
    const source = importer<{ value: number }>();
    const part = lazyPart(source.load);
    const heard: number[] = [];
    part.subscribe(() => heard.push(part.loaded()!.value));
    const first = part.load();
    const second = part.load();
    void part.preload();
    expect(source.loads).toHaveLength(1);
    expect(part.loaded()).toBeNull();
    source.loads[0].resolve({ value: 7 });
    expect(await first).toEqual({ value: 7 });
    expect(await second).toBe(await first);
    expect(heard).toEqual([7]);
    expect(part.loaded()).toEqual({ value: 7 });
    await part.load();
    expect(source.loads).toHaveLength(1);
  });

  test("a failed load is tried afresh by the next call; preload swallows the failure", async () => {
    const source = importer<string>();
    const part = lazyPart(source.load);
    const failed = part.load();
    const preloaded = part.preload();
    source.loads[0].reject(new Error("chunk missing"));
    await expect(failed).rejects.toThrow("chunk missing");
    await expect(preloaded).resolves.toBeUndefined();
    expect(part.loaded()).toBeNull();
    const again = part.load();
    expect(source.loads).toHaveLength(2);
    source.loads[1].resolve("ok");
    expect(await again).toBe("ok");
  });

  test("a component reads the module at once when it has loaded, and null before", async () => {
    const part = lazyPart(() => Promise.resolve({ word: "loaded" }));
    const Show = () => createElement("span", null, useLazyPart(part)?.word ?? "waiting");
    expect(renderToStaticMarkup(createElement(Show))).toBe("<span>waiting</span>");
    await part.load();
    expect(renderToStaticMarkup(createElement(Show))).toBe("<span>loaded</span>");
  });
});
