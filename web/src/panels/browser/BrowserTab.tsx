// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";
import type { PanelBodyProps } from "../types";

export default function BrowserTab(_props: PanelBodyProps) {
  return <Placeholder name="BrowserTab" what="The browser panel" />;
}
