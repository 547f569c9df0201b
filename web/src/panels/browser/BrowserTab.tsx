// Loaded on first use, in a chunk of its own.
import { Placeholder } from "../../ui/Placeholder";

export default function BrowserTab(_props: { initialUrl?: string }) {
  return <Placeholder name="BrowserTab" what="The browser panel" />;
}
