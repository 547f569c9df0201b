// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";

export default function WorkflowTab() {
  return <Placeholder name="WorkflowTab" what="The workflow canvas" />;
}
