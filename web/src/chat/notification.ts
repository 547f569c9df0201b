// The desktop notification at the end of a run the operator is not watching:
// asks for permission when a run starts, and when the run ends while the page
// is hidden shows the answer it produced.
import type { ChatTurn } from "../stores/chat";
import { hasText } from "./text";
import { notificationText, type RunRecord } from "./reduce";
import { pageStores, type ChatStores } from "./session";

export type Permission = "granted" | "denied" | "default" | "unsupported";

export interface Notifier {
  permission(): Permission;
  request(): Promise<Permission>;
  hidden(): boolean;
  show(title: string, body: string, icon: string): void;
}

export const NOTIFICATION_TITLE = "DraxeLM ready";
export const NOTIFICATION_ICON = "/brand/vantel-app-icon.png";

/** The run's answer: the segment still open, else the last one that closed, else the last answer on screen. */
export function completionBody(run: RunRecord | null, turns: readonly ChatTurn[]): string {
  const answer =
    (run && hasText(run.segment.answer) && run.segment.answer) ||
    (run && hasText(run.lastAnswer) && run.lastAnswer) ||
    [...turns].reverse().find((turn) => turn.role === "assistant")?.content;
  return answer ? notificationText(answer) : "Response ready.";
}

export const webNotifier: Notifier = {
  permission() {
    if (typeof Notification === "undefined") return "unsupported";
    return Notification.permission as Permission;
  },
  async request() {
    if (typeof Notification === "undefined") return "unsupported";
    try {
      return (await Notification.requestPermission()) as Permission;
    } catch {
      return "denied";
    }
  },
  hidden: () => typeof document !== "undefined" && document.hidden,
  show(title, body, icon) {
    try {
      const note = new Notification(title, { body, icon });
      note.onclick = () => {
        window.focus();
        note.close();
      };
    } catch {
      // a notification that cannot be shown is left out
    }
  },
};

/** Follows the chat status; the returned function stops following. */
export function watchCompletion(stores: ChatStores = pageStores, notifier: Notifier = webNotifier): () => void {
  // Read when the status first changes, not at start: asking the web view
  // for the permission can cost the first screen a noticeable moment.
  let permission: Permission | null = null;
  let previous = stores.chat.getState().status;
  return stores.chat.subscribe((state) => {
    const status = state.status;
    if (status === previous) return;
    const was = previous;
    previous = status;
    permission ??= notifier.permission();
    if (status === "running" && permission === "default") {
      notifier.request().then(
        (answer) => {
          permission = answer;
        },
        () => {
          permission = "denied";
        },
      );
    }
    if (was === "running" && status === "ended" && permission === "granted" && notifier.hidden()) {
      notifier.show(NOTIFICATION_TITLE, completionBody(stores.run.getState().run, state.turns), NOTIFICATION_ICON);
    }
  });
}
