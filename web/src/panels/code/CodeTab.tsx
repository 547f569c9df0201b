// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";

export default function CodeTab() {
  return <Placeholder name="CodeTab" what="The code panel" />;
}
