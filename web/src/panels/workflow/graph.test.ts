import { describe, expect, it } from "vitest";
import { countNodes, nextBlock, nodeIdMaker, startingEdges, startingNodes } from "./graph";

describe("the workflow graph", () => {
  it.each([
    [0, "Data Compile", "tool", "ready", 220, 430],
    [1, "Draft Section", "agent", "ready", 410, 430],
    [2, "Operator Review", "decision", "blocked", 600, 430],
    [3, "Data Compile", "tool", "ready", 790, 430],
    [4, "Draft Section", "agent", "ready", 220, 560],
    [5, "Operator Review", "decision", "blocked", 410, 560],
    [6, "Data Compile", "tool", "ready", 600, 560],
    [7, "Draft Section", "agent", "ready", 790, 560],
    [8, "Operator Review", "decision", "blocked", 220, 690],
  ])("with %i nodes adds %s (%s, %s) at %i, %i", (count, title, kind, status, x, y) => {
    const block = nextBlock(count);
    expect([block.data.title, block.data.kind, block.data.status]).toEqual([title, kind, status]);
    expect(block.position).toEqual({ x, y });
  });

  it("gives every block its own copy of the template", () => {
    const first = nextBlock(0);
    first.data.title = "Renamed";
    expect(nextBlock(3).data.title).toBe("Data Compile");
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
