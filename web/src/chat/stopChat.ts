import { toast } from "../ui/toastStore";
import { engineApi } from "../ipc/engine";
import { runInProgress } from "./reduce";
import { pageStores, type ChatStores } from "./session";

/** Asks the engine run to stop; its end then arrives as events, and its answer is marked as stopped. */
export async function stopChat(stores: ChatStores = pageStores): Promise<void> {
  const run = stores.run.getState().run;
  if (runInProgress(run)) stores.run.setState({ run: { ...run, stopped: true } });
  if (await engineApi.abort()) toast.info("Stopping…");
  else toast.error("Nothing to stop");
}
