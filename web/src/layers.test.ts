/// <reference types="node" />
// The page's folders are layers that import one way only: the bridge and the
// contract it is typed by, then the typed command and event modules, the stores, the UI kit, the chat, the
// panels and views, the shell, and the App on top. A module may import its own
// layer and the layers below it; only the command modules touch the bridge.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const SRC = dirname(new URL(import.meta.url).pathname);

const RANK: Record<string, number> = {
  // The contract the native side declares, generated; it imports nothing.
  contract: 0,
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

/**
 * Every module a source names: static imports with or without bindings (an
 * import for its side effects counts as much as any), type imports,
 * re-exports and dynamic imports with a literal. TypeScript's own scanner reads
 * them, so comments and strings that look like imports are not taken.
 */
function specifiers(text: string): string[] {
  return ts.preProcessFile(text, true, true).importedFiles.map((file) => file.fileName);
}

interface Edge {
  from: string;
  fromLayer: string;
  toLayer: string;
}

/** The imports of one module (its path under src and its text) that stay inside src. */
function edgesOf(file: string, text: string): Edge[] {
  const path = join(SRC, file);
  return specifiers(text)
    .filter((target) => target.startsWith("."))
    .map((target) => ({ from: file, fromLayer: layerOf(path), toLayer: layerOf(resolve(dirname(path), target)) }));
}

/** What breaks the layer order: an import up the layers or out of every layer. */
const upwardOf = (edges: Edge[]) =>
  edges
    .filter((edge) => RANK[edge.toLayer] === undefined || RANK[edge.toLayer] > RANK[edge.fromLayer])
    .map((edge) => `${edge.from} -> ${edge.toLayer}`);

/** Modules outside the command and event layer that reach the bridge. */
const bridgeCallersOf = (edges: Edge[]) =>
  edges.filter((edge) => edge.toLayer === "bridge" && edge.fromLayer !== "ipc").map((edge) => edge.from);

const files = sources(SRC);
const edges = files.flatMap((file) => edgesOf(relative(SRC, file), readFileSync(file, "utf8")));

describe("reading a module's imports", () => {
  it.each([
    ["a side-effect import", 'import "../shell/registry";', "../shell/registry"],
    ["one without a semicolon", 'import "../shell/registry"\nconst a = 1;', "../shell/registry"],
    ["a named import over lines", 'import {\n  a,\n  b,\n} from "../shell/actions";', "../shell/actions"],
    ["a default and named import", "import x, { y } from '../chat/view';", "../chat/view"],
    ["a type import", 'import type { T } from "../panels/types";', "../panels/types"],
    ["a re-export", 'export { a } from "../views/frame";', "../views/frame"],
    ["a star re-export", 'export * from "../shell/keys"', "../shell/keys"],
    ["a dynamic import", 'const m = () => import("../panels/code/CodeTab");', "../panels/code/CodeTab"],
  ])("takes %s", (_, text, target) => {
    expect(specifiers(text)).toEqual([target]);
  });

  it("ignores comments and strings that read like imports", () => {
    expect(specifiers('// import "../shell/a"\n/* import "../shell/b" */\nconst s = "import \\"../shell/c\\"";')).toEqual([]);
  });

  it.each([
    ["a store registering the shell's actions", "stores/chat.ts", 'import "../shell/registry";'],
    ["a store re-exporting a chat module", "stores/chat.ts", 'export { ChatView } from "../chat/ChatView";'],
    ["the kit loading a panel on demand", "ui/Lazy.tsx", 'const load = () => import("../panels/code/CodeTab");'],
    ["the chat naming a shell type", "chat/Composer.tsx", 'import type { Action } from "../shell/actions";'],
    ["a panel reaching out of every layer", "panels/x.ts", 'import "../../tests/support/fakeIpc";'],
  ])("fails the layer order for %s", (_, file, text) => {
    expect(upwardOf(edgesOf(file, text))).toHaveLength(1);
  });

  it.each([
    ["a side-effect import", 'import "../bridge";'],
    ["a dynamic import", 'const b = () => import("../bridge");'],
  ])("keeps the bridge from a store's %s", (_, text) => {
    expect(bridgeCallersOf(edgesOf("stores/chat.ts", text))).toEqual(["stores/chat.ts"]);
  });

  it("lets a module import its own layer and those below", () => {
    const text = 'import "./persisted";\nimport { invoke } from "../ipc/store";\nexport * from "./chatTypes";';
    expect(upwardOf(edgesOf("stores/chat.ts", text))).toEqual([]);
  });
});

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
    expect(upwardOf(edges)).toEqual([]);
  });

  it("leave the bridge to the command and event modules", () => {
    expect(bridgeCallersOf(edges)).toEqual([]);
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
