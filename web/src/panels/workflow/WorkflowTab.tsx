// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";
import type { PanelBodyProps } from "../types";

export default function WorkflowTab(_props: PanelBodyProps) {
  return <Placeholder name="WorkflowTab" what="The workflow canvas" />;
}
