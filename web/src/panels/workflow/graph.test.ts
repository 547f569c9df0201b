import { describe, expect, it } from "vitest";
import { countNodes, nextBlock, nodeIdMaker, startingEdges, startingNodes } from "./graph";

describe("the workflow graph", () => {
  it.each([
    [0, "Data Compile", 220, 430],
    [1, "Draft Section", 410, 430],
    [2, "Operator Review", 600, 430],
    [3, "Data Compile", 790, 430],
    [4, "Draft Section", 220, 560],
    [5, "Operator Review", 410, 560],
    [6, "Data Compile", 600, 560],
    [7, "Draft Section", 790, 560],
    [8, "Operator Review", 220, 690],
  ])("with %i nodes adds %s at %i, %i", (count, title, x, y) => {
    const block = nextBlock(count);
    expect(block.data.title).toBe(title);
    expect(block.position).toEqual({ x, y });
  });

  it("starts with five blocks whose links join them, one live and one gate", () => {
    const nodes = startingNodes();
    const ids = new Set(nodes.map((n) => n.id));
    for (const edge of startingEdges()) expect(ids.has(edge.source) && ids.has(edge.target)).toBe(true);
    expect(countNodes(nodes)).toEqual({ nodes: 5, live: 1, gates: 1 });
    expect(startingEdges().filter((e) => e.className?.includes("muted")).map((e) => e.id)).toEqual(["tools-decision", "decision-plan"]);
  });

  it("makes distinct ids when the clock repeats a millisecond", () => {
    const times = [100, 100, 100, 101, 101];
    const next = nodeIdMaker(() => times.shift()!);
    expect([next(), next(), next(), next(), next()]).toEqual(["node-100", "node-100-1", "node-100-2", "node-101", "node-101-1"]);
  });
});
