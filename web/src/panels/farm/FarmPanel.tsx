import { Placeholder } from "../../ui/Placeholder";
import type { PanelBodyProps } from "../types";

export function FarmPanel(_props: PanelBodyProps) {
  return <Placeholder name="FarmPanel" what="The farm dashboard panel" />;
}
