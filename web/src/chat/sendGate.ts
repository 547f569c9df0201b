// When a send may start: the conversation its text was typed in is the one
// on screen, and the run before it has ended. A send pressed while either is
// on its way waits for it (the new conversation is being made, the turns of
// the one opened are loading, the run's last events are coming); a send that
// cannot start says why in a short reason, and its text stays where it was
// typed.
import type { StoreApi } from "zustand";
import { DEFAULT_TITLE } from "../stores/conversations";
import { isNewSlot, resolveDraftKey, type DraftsState } from "../stores/drafts";
import { composerKey, keyConversation } from "./draftSync";
import { runInProgress } from "./reduce";
import type { ChatStores } from "./session";

/** How long a send waits for its conversation to open and for the run before it to end. */
export const SEND_WAIT_MS = 10_000;

export interface GateStores extends ChatStores {
  /** Read only for a send that names the draft it was typed in. */
  drafts?: Pick<StoreApi<DraftsState>, "getState" | "subscribe">;
}

export type Verdict = { go: true } | { go: false; reason: string } | { wait: "conversation" | "run" };

const titleOf = (stores: ChatStores, id: string | null) =>
  stores.conversations.getState().list.find((entry) => entry.id === id)?.title ?? DEFAULT_TITLE;

/** The title of the conversation whose run is in progress; null when none is. */
export function runBlockingTitle(stores: ChatStores): string | null {
  const run = stores.run.getState().run;
  return runInProgress(run) ? titleOf(stores, run.conversationId) : null;
}

/**
 * Whether a send typed in the draft `from` (any draft when not given) can
 * start now, must wait, or cannot start.
 */
export function sendVerdict(stores: GateStores, from?: string): Verdict {
  if (from !== undefined && stores.drafts) {
    const drafts = stores.drafts.getState();
    const conversations = stores.conversations.getState();
    if (isNewSlot(from) && drafts.moved[from] === null) return { go: false, reason: "Not sent: the new conversation could not be made" };
    if (!conversations.ready) return { wait: "conversation" };
    const at = resolveDraftKey(drafts, from);
    const now = composerKey(drafts, conversations.activeId);
    if (at !== now) return { go: false, reason: `Not sent: kept in "${titleOf(stores, keyConversation(at))}"` };
    if (isNewSlot(now) || keyConversation(now) !== stores.run.getState().shownId) return { wait: "conversation" };
  }
  const run = stores.run.getState().run;
  if (!runInProgress(run)) return { go: true };
  // The run's session has ended, or it was stopped: its end is on its way.
  if (run.finished || run.stopped || run.discarded) return { wait: "run" };
  return { go: false, reason: `A run is in progress in "${titleOf(stores, run.conversationId)}"` };
}

const TIMED_OUT: Record<"conversation" | "run", string> = {
  conversation: "Not sent: the conversation did not open",
  run: "Not sent: the run before has not ended",
};

/**
 * Resolves once the send can start or cannot; synchronous callers see the
 * verdict at once through `sendVerdict` and need this only while it waits.
 */
export function whenSendCanStart(stores: GateStores, from?: string, waitMs = SEND_WAIT_MS): Promise<{ go: true } | { go: false; reason: string }> {
  return new Promise((resolve) => {
    const stops: (() => void)[] = [];
    let done = false;
    let last: Verdict = { wait: "conversation" };
    const finish = (verdict: { go: true } | { go: false; reason: string }) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      for (const stop of stops) stop();
      resolve(verdict);
    };
    const check = () => {
      if (done) return;
      last = sendVerdict(stores, from);
      if (!("wait" in last)) finish(last);
    };
    const timer = setTimeout(() => {
      check();
      if ("wait" in last) finish({ go: false, reason: TIMED_OUT[last.wait] });
    }, waitMs);
    stops.push(stores.run.subscribe(check), stores.conversations.subscribe(check));
    if (stores.drafts) stops.push(stores.drafts.subscribe(check));
    check();
  });
}
