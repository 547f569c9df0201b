// The Workflow panel: a local sketch pad of run blocks on a node-graph
// canvas, with counters, a blueprint choice, an inspector and "Add block".
// It calls nothing and keeps nothing: every mount starts from the starting
// graph. Loaded on first use, in a chunk of its own with the canvas library
// and its style sheet.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  addEdge, Background, BackgroundVariant, Controls, MiniMap, ReactFlow, useEdgesState, useNodesState,
  type Connection, type NodeTypes, type ReactFlowInstance,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { IconClose, IconPlus, IconWorkflow } from "../../ui/icons";
import type { PanelBodyProps } from "../types";
import {
  BLUEPRINTS, countNodes, EDGE_CLASS, KIND_WORDS, nextBlock, NODE_TYPE, nodeIdMaker, startingEdges, startingNodes,
  STATUS_WORDS, type WorkflowNodeType,
} from "./graph";
import { WorkflowNode } from "./WorkflowNode";
import "./workflow.css";

const NODE_TYPES: NodeTypes = { [NODE_TYPE]: WorkflowNode };
// The graph is fitted with room around it of 0.18 times its own size, so it
// takes 1 / 1.18 of the view's tighter side. The canvas library reads a bare
// number as pixels (0.18 would round to none), so the room goes in as the
// share of the view that each side keeps free.
const FIT_PADDING = 0.18;
const FIT_VIEW = { padding: `${((1 - 1 / (1 + FIT_PADDING)) / 2) * 100}%` as const };
export const MIN_ZOOM = 0.35;
export const MAX_ZOOM = 1.35;
const GOLD_DOTS = "rgba(181, 138, 51, 0.18)";
const MINIMAP_NODE = "rgba(181, 138, 51, 0.35)";
const MINIMAP_MASK = "rgba(15, 15, 18, 0.72)";
const PRO_OPTIONS = { hideAttribution: true };

function Counter({ value, label }: { value: number; label: string }) {
  return (
    <div className="vantel-workflow-counter">
      <span className="vantel-workflow-counter-value">{value}</span>
      <span className="vantel-workflow-counter-label">{label}</span>
    </div>
  );
}

function Inspector({ node }: { node: WorkflowNodeType | undefined }) {
  return (
    <section className="vantel-workflow-section vantel-workflow-inspector" aria-label="Inspector">
      <h3 className="vantel-workflow-section-title">Inspector</h3>
      {node ? (
        <>
          <div className="vantel-workflow-inspector-title">{node.data.title}</div>
          <p className="vantel-workflow-inspector-description">{node.data.description}</p>
          <dl className="vantel-workflow-inspector-rows">
            <dt>Status</dt>
            <dd>{STATUS_WORDS[node.data.status]}</dd>
            <dt>Kind</dt>
            <dd>{KIND_WORDS[node.data.kind]}</dd>
          </dl>
        </>
      ) : (
        <p className="vantel-empty-line">Select a node to inspect its run state.</p>
      )}
    </section>
  );
}

export default function WorkflowTab({ panelId }: PanelBodyProps) {
  const [nodes, setNodes, onNodesChange] = useNodesState<WorkflowNodeType>(startingNodes());
  const [edges, setEdges, onEdgesChange] = useEdgesState(startingEdges());
  const [blueprint, setBlueprint] = useState(BLUEPRINTS[0].id);
  const makeId = useRef(nodeIdMaker()).current;

  const [sidebarOpen, setSidebarOpen] = useState(false);
  const canvasRef = useRef<HTMLDivElement>(null);
  const flowRef = useRef<ReactFlowInstance<WorkflowNodeType> | null>(null);
  // The view follows the canvas's size, fitting the graph again whenever it
  // changes, until the operator pans, zooms or drags; "fit view" resumes it.
  const placedByHand = useRef(false);
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    let last = "";
    const observer = new ResizeObserver(() => {
      const size = `${canvas.clientWidth}x${canvas.clientHeight}`;
      if (size === last) return;
      last = size;
      if (!placedByHand.current && canvas.clientWidth > 0 && canvas.clientHeight > 0) void flowRef.current?.fitView(FIT_VIEW);
    });
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);
  const byHand = useCallback(() => {
    placedByHand.current = true;
  }, []);

  const counters = useMemo(() => countNodes(nodes), [nodes]);
  const selected = nodes.find((node) => node.selected);

  const onConnect = useCallback(
    (connection: Connection) => setEdges((current) => addEdge({ ...connection, animated: true, className: EDGE_CLASS }, current)),
    [setEdges],
  );

  const addBlock = () =>
    setNodes((current) => {
      const taken = new Set(current.map((node) => node.id));
      let id = makeId();
      while (taken.has(id)) id = makeId();
      const { data, position } = nextBlock(current.length);
      return [...current, { id, type: NODE_TYPE, position, data }];
    });

  return (
    <div className="vantel-workflow" data-sidebar={sidebarOpen ? "open" : "folded"}>
      <aside className="vantel-workflow-sidebar" id={`${panelId}-workflow-sidebar`}>
        <header className="vantel-workflow-head">
          <IconWorkflow size={18} className="vantel-workflow-head-icon" />
          <div>
            <div className="vantel-workflow-kicker">Workflow</div>
            <h2 className="vantel-workflow-title">Node Runbook</h2>
          </div>
        </header>
        <div className="vantel-workflow-counters" role="group" aria-label="Workflow state">
          <Counter value={counters.nodes} label="Nodes" />
          <Counter value={counters.live} label="Live" />
          <Counter value={counters.gates} label="Gates" />
        </div>
        <section className="vantel-workflow-section" aria-label="Blueprint">
          <h3 className="vantel-workflow-section-title">Blueprint</h3>
          {BLUEPRINTS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={entry.id === blueprint ? "vantel-workflow-blueprint vantel-workflow-blueprint-chosen" : "vantel-workflow-blueprint"}
              aria-pressed={entry.id === blueprint}
              onClick={() => setBlueprint(entry.id)}
            >
              <span className="vantel-workflow-blueprint-label">{entry.label}</span>
              <span className="vantel-workflow-blueprint-detail">{entry.detail}</span>
            </button>
          ))}
        </section>
        <Inspector node={selected} />
        <button type="button" className="vantel-workflow-add" onClick={addBlock}>
          <IconPlus size={14} />
          Add block
        </button>
      </aside>
      <div className="vantel-workflow-canvas" ref={canvasRef}>
        {/* Shown only when the panel is too narrow for the sidebar beside the canvas. */}
        <button
          type="button"
          className="vantel-workflow-sidebar-toggle"
          aria-controls={`${panelId}-workflow-sidebar`}
          aria-expanded={sidebarOpen}
          title={sidebarOpen ? "Hide sidebar" : "Show sidebar"}
          onClick={() => setSidebarOpen((open) => !open)}
        >
          {sidebarOpen ? <IconClose size={14} /> : <IconWorkflow size={14} />}
        </button>
        <ReactFlow
          nodes={nodes}
          edges={edges}
          nodeTypes={NODE_TYPES}
          onNodesChange={onNodesChange}
          onEdgesChange={onEdgesChange}
          onConnect={onConnect}
          fitView
          fitViewOptions={FIT_VIEW}
          minZoom={MIN_ZOOM}
          maxZoom={MAX_ZOOM}
          proOptions={PRO_OPTIONS}
          onInit={(instance) => (flowRef.current = instance)}
          onMoveStart={(event) => {
            // Moves the view makes itself (a fit) come without an input event.
            if (event) byHand();
          }}
          onNodeDragStart={byHand}
        >
          <Background variant={BackgroundVariant.Dots} gap={20} size={1} color={GOLD_DOTS} />
          <MiniMap pannable zoomable nodeColor={MINIMAP_NODE} nodeStrokeWidth={2} maskColor={MINIMAP_MASK} />
          <Controls
            showInteractive={false}
            fitViewOptions={FIT_VIEW}
            onZoomIn={byHand}
            onZoomOut={byHand}
            onFitView={() => (placedByHand.current = false)}
          />
        </ReactFlow>
      </div>
    </div>
  );
}
