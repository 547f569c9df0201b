// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";
import type { PanelBodyProps } from "../types";

export default function TerminalTab(_props: PanelBodyProps) {
  return <Placeholder name="TerminalTab" what="The terminal panel" />;
}
