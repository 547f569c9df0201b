// The notice the page shows when the program had to load it again: its web
// process ended under it (a crash, the out-of-memory killer), and the program
// put the reason in the address it loaded. Shown once: the address loses the
// reason at once, so a reload by the operator says nothing.
import { toast } from "../ui/toastStore";

export const RELOAD_NOTICES: Readonly<Record<string, string>> = {
  crashed: "The page crashed and was reloaded. The run in progress was interrupted; your drafts are kept.",
  memory: "The page ran out of memory and was reloaded. The run in progress was interrupted; your drafts are kept.",
};

/** How long the notice stays: long enough to be read after the page comes back. */
export const RELOAD_NOTICE_MS = 12_000;

export interface PageAddress {
  location: Pick<Location, "search" | "pathname" | "hash">;
  history: Pick<History, "replaceState">;
}

/** Shows why the page was loaded again, if the program said so; answers the notice shown, or null. */
export function showReloadNotice(page: PageAddress = window): string | null {
  const reason = new URLSearchParams(page.location.search).get("reloaded");
  if (reason === null) return null;
  page.history.replaceState(null, "", page.location.pathname + page.location.hash);
  const notice = RELOAD_NOTICES[reason] ?? null;
  if (notice) toast.error(notice, RELOAD_NOTICE_MS);
  return notice;
}
