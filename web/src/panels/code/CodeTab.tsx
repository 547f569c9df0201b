// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";
import type { PanelBodyProps } from "../types";

export default function CodeTab(_props: PanelBodyProps) {
  return <Placeholder name="CodeTab" what="The code panel" />;
}
