import { toast } from "../ui/toastStore";
import { engineApi } from "../ipc/engine";
import { runInProgress } from "./reduce";
import { pageStores, type ChatStores } from "./session";

/**
 * Whether a stop tells the operator how it went: the Stop button does; the
 * key and a deleted conversation's own stop say nothing, their run's end
 * arriving as events.
 */
export type StopNotice = "toast" | "quiet";

/**
 * Asks the engine run to stop; its end then arrives as events, and its answer
 * is marked as stopped, whichever control asked.
 */
export async function stopChat(stores: ChatStores = pageStores, notice: StopNotice = "toast"): Promise<void> {
  const run = stores.run.getState().run;
  if (runInProgress(run)) stores.run.setState({ run: { ...run, stopped: true } });
  const stopping = await engineApi.abort();
  if (notice === "quiet") return;
  if (stopping) toast.info("Stopping…");
  else toast.error("Nothing to stop");
}
