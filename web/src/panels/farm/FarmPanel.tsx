import { Placeholder } from "../../ui/Placeholder";

export function FarmPanel() {
  return <Placeholder name="FarmPanel" what="The farm dashboard panel" />;
}
