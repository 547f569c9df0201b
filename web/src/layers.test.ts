/// <reference types="node" />
// The page's folders are layers that import one way only: the bridge, then the
// typed command and event modules, the stores, the UI kit, the chat, the
// panels and views, the shell, and the App on top. A module may import its own
// layer and the layers below it; only the command modules touch the bridge.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const SRC = dirname(new URL(import.meta.url).pathname);

const RANK: Record<string, number> = {
  bridge: 0,
  ipc: 1,
  stores: 2,
  styles: 2,
  ui: 3,
  chat: 4,
  panels: 5,
  views: 5,
  shell: 6,
  App: 7,
  main: 7,
};

// Tests sit beside their modules; the pages and helpers only tests use live under web/tests.
const isTestOnly = (file: string) => /\.test\.tsx?$/.test(file);

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !isTestOnly(name) ? [path] : [];
  });
}

/** The layer of a file: its top folder under src, or the top file's own name. */
const layerOf = (file: string) => relative(SRC, file).split("/")[0].replace(/\.tsx?$/, "");

const IMPORT = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s+["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)/g;

function imports(file: string): string[] {
  const text = readFileSync(file, "utf8");
  const found: string[] = [];
  for (const match of text.matchAll(IMPORT)) {
    const target = match[1] ?? match[2];
    if (target.startsWith(".")) found.push(resolve(dirname(file), target));
  }
  return found;
}

const files = sources(SRC);
const edges = files.flatMap((file) =>
  imports(file).map((target) => ({ from: relative(SRC, file), fromLayer: layerOf(file), toLayer: layerOf(target) })),
);

describe("the page's layers", () => {
  it("give every folder and top module under src a layer", () => {
    const unranked = [...new Set(files.map(layerOf))]
      .filter((layer) => RANK[layer] === undefined)
      .map((layer) => `src/${layer} is in no layer: give it a rank in RANK (src/layers.test.ts)`);
    expect(unranked).toEqual([]);
  });

  it("finds the modules and their imports", () => {
    expect(edges.length).toBeGreaterThan(100);
    expect(new Set(files.map(layerOf))).toEqual(new Set(Object.keys(RANK)));
  });

  it("import only their own layer and the layers below", () => {
    const upward = edges
      .filter((edge) => RANK[edge.toLayer] === undefined || RANK[edge.toLayer] > RANK[edge.fromLayer])
      .map((edge) => `${edge.from} -> ${edge.toLayer}`);
    expect(upward).toEqual([]);
  });

  it("leave the bridge to the command and event modules", () => {
    const direct = edges.filter((edge) => edge.toLayer === "bridge" && edge.fromLayer !== "ipc").map((edge) => edge.from);
    expect(direct).toEqual([]);
  });

  it("have no cycle between two layers of the same rank", () => {
    const sideways = new Set(
      edges
        .filter((edge) => edge.fromLayer !== edge.toLayer && RANK[edge.fromLayer] === RANK[edge.toLayer])
        .map((edge) => `${edge.fromLayer}->${edge.toLayer}`),
    );
    const both = [...sideways].filter((pair) => sideways.has(pair.split("->").reverse().join("->")));
    expect(both).toEqual([]);
  });
});
