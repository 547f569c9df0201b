import { toast } from "../ui/toastStore";
import { engineApi } from "../ipc/engine";

/** Asks the engine run to stop; its end then arrives as events. */
export async function stopChat(): Promise<void> {
  if (await engineApi.abort()) toast.info("Stopping…");
  else toast.error("Nothing to stop");
}
