// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";

export default function TerminalTab() {
  return <Placeholder name="TerminalTab" what="The terminal panel" />;
}
