// The Workflow canvas's data: the starting graph every mount begins with, the
// blueprints of the sidebar and the block templates of "Add block". Plain
// data and pure functions, so the canvas component only wires them up.
import type { Edge, Node } from "@xyflow/react";

export type WorkflowKind = "input" | "agent" | "tool" | "decision" | "output";
export type WorkflowStatus = "ready" | "running" | "blocked" | "done";

export interface WorkflowNodeData extends Record<string, unknown> {
  eyebrow: string;
  title: string;
  description: string;
  kind: WorkflowKind;
  status: WorkflowStatus;
  meta: string;
}

export type WorkflowNodeType = Node<WorkflowNodeData, "workflowNode">;

export const NODE_TYPE = "workflowNode";

export const KIND_WORDS: Record<WorkflowKind, string> = {
  input: "Input", agent: "Agent", tool: "Tool", decision: "Gate", output: "Output",
};

export const STATUS_WORDS: Record<WorkflowStatus, string> = {
  ready: "Ready", running: "Running", blocked: "Blocked", done: "Done",
};

export const EDGE_CLASS = "vantel-workflow-edge";
const MUTED_EDGE_CLASS = `${EDGE_CLASS} vantel-workflow-edge-muted`;

const node = (id: string, x: number, y: number, data: WorkflowNodeData): WorkflowNodeType => ({
  id, type: NODE_TYPE, position: { x, y }, data,
});

export const startingNodes = (): WorkflowNodeType[] => [
  node("source", 0, 120, {
    eyebrow: "Input", title: "Source Brief", description: "Operator prompt, files, URLs, and pinned context.",
    kind: "input", status: "ready", meta: "context",
  }),
  node("plan", 300, 40, {
    eyebrow: "DraxeLM", title: "Plan + Route", description: "Decompose work, choose lane, prepare tool calls.",
    kind: "agent", status: "running", meta: "apex",
  }),
  node("tools", 610, 120, {
    eyebrow: "Tools", title: "Execute Blocks", description: "Terminal, code, browser, reports, or external services.",
    kind: "tool", status: "ready", meta: "4 surfaces",
  }),
  node("decision", 300, 270, {
    eyebrow: "Gate", title: "Review Checkpoint", description: "Human approval, reroute, or continue automatically.",
    kind: "decision", status: "blocked", meta: "approval",
  }),
  node("output", 910, 120, {
    eyebrow: "Output", title: "Deliverable", description: "Report, patch, file bundle, deployment, or notebook.",
    kind: "output", status: "done", meta: "artifact",
  }),
];

const link = (source: string, target: string, animated: boolean, muted: boolean): Edge => ({
  id: `${source}-${target}`,
  source,
  target,
  animated,
  className: muted ? MUTED_EDGE_CLASS : EDGE_CLASS,
});

export const startingEdges = (): Edge[] => [
  link("source", "plan", true, false),
  link("plan", "tools", true, false),
  link("tools", "output", false, false),
  link("tools", "decision", false, true),
  link("decision", "plan", false, true),
];

export interface Blueprint {
  id: string;
  label: string;
  detail: string;
}

export const BLUEPRINTS: readonly Blueprint[] = [
  { id: "agent", label: "Agent pipeline", detail: "Prompt → plan → tools → deliverable" },
  { id: "report", label: "Report run", detail: "Sources → normalize → draft → export" },
  { id: "lab", label: "Lab SOP", detail: "Inputs → incubation → fruiting → yield" },
];

const TEMPLATES: readonly WorkflowNodeData[] = [
  {
    eyebrow: "Report", title: "Data Compile", description: "Merge CSV, API, and local context into one run packet.",
    kind: "tool", status: "ready", meta: "ingest",
  },
  {
    eyebrow: "DraxeLM", title: "Draft Section", description: "Generate a reviewed section with citations and next actions.",
    kind: "agent", status: "ready", meta: "writer",
  },
  {
    eyebrow: "Gate", title: "Operator Review", description: "Pause before external send, deploy, or publish.",
    kind: "decision", status: "blocked", meta: "manual",
  },
];

/** The block "Add block" makes when the canvas holds `count` nodes: its template and place. */
export function nextBlock(count: number): { data: WorkflowNodeData; position: { x: number; y: number } } {
  return {
    data: { ...TEMPLATES[count % 3] },
    position: { x: 220 + (count % 4) * 190, y: 430 + Math.floor(count / 4) * 130 },
  };
}

/**
 * Node ids: "node-" and the epoch milliseconds; a second id in the same
 * millisecond gets "-" and a counter, so two quick adds never collide.
 */
export function nodeIdMaker(now: () => number = Date.now): () => string {
  let last = -1;
  let repeat = 0;
  return () => {
    const ms = now();
    repeat = ms === last ? repeat + 1 : 0;
    last = ms;
    return repeat === 0 ? `node-${ms}` : `node-${ms}-${repeat}`;
  };
}

export interface Counters {
  nodes: number;
  live: number;
  gates: number;
}

export function countNodes(nodes: readonly WorkflowNodeType[]): Counters {
  let live = 0;
  let gates = 0;
  for (const { data } of nodes) {
    if (data.status === "running") live += 1;
    else if (data.status === "blocked") gates += 1;
  }
  return { nodes: nodes.length, live, gates };
}
