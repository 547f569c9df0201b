import { memo } from "react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import { KIND_WORDS, STATUS_WORDS, type WorkflowNodeType } from "./graph";

/** One run block on the canvas: a card with a link target on its left and a link source on its right. */
export const WorkflowNode = memo(function WorkflowNode({ data, selected }: NodeProps<WorkflowNodeType>) {
  return (
    <div className={selected ? "vantel-workflow-node vantel-workflow-node-selected" : "vantel-workflow-node"} data-kind={data.kind}>
      <Handle type="target" position={Position.Left} className="vantel-workflow-handle" />
      <div className="vantel-workflow-node-top">
        <span className="vantel-workflow-node-eyebrow">{data.eyebrow}</span>
        <span className={`vantel-workflow-status vantel-workflow-status-${data.status}`}>{STATUS_WORDS[data.status]}</span>
      </div>
      <div className="vantel-workflow-node-title">{data.title}</div>
      <div className="vantel-workflow-node-description">{data.description}</div>
      <div className="vantel-workflow-node-foot">
        <span>{KIND_WORDS[data.kind]}</span>
        <span>{data.meta}</span>
      </div>
      <Handle type="source" position={Position.Right} className="vantel-workflow-handle" />
    </div>
  );
});
