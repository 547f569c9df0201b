// From what the operator typed to one engine run: the plan-mode prefix, the
// context block of attachments, the message list with the system instruction
// and the earlier turns; the operator's turn shown and stored; the run started
// on the engine program, or, when that cannot start, on the dry run.
import type { StoreApi } from "zustand";
import type { AttachmentSummary, ChatTurn } from "../stores/chat";
import { useChatContextStore, type Attachment, type ChatContextState } from "../stores/chatContext";
import { DEFAULT_TITLE } from "../stores/conversations";
import { useDraftsStore } from "../stores/drafts";
import { usePolicyStore, type PolicyState } from "../stores/policy";
import { usePreferencesStore, type PreferencesState } from "../stores/preferences";
import { engineApi, type Message } from "../ipc/engine";
import { toast } from "../ui/toastStore";
import { FALLBACK_CODE, newRun } from "./reduce";
import { runBlockingTitle, sendVerdict, whenSendCanStart, type GateStores } from "./sendGate";
import { addUserTurn, endStream, markRetried, pageStores, pushEvent, saveTurn, surfaceStoreFailure, type ChatStores } from "./session";

export const PLAN_MODE_PREFIX =
  "[PLAN MODE]\n" +
  'Before invoking any tools, write a numbered plan listing each tool you intend to call with its arguments. Stop after the plan and wait for me to say "execute" or "go" before running anything. If the request is purely conversational and needs no tools, answer directly without a plan section.\n' +
  "\n" +
  "---\n" +
  "\n";

export const EXECUTE_REPLY: readonly string[] = ["execute", "go", "proceed", "continue", "run", "do it", "ship it"];

export { FALLBACK_CODE };

/** The native side's refusal of a run while another is in progress. */
export const RUN_IN_PROGRESS = "a run is already in progress";
/**
 * How long a send waits, asking again every poll, while the engine link still
 * holds the run before it: that run's stream has ended on the page, but its
 * engine may take until the end of its stop's grace periods to exit.
 */
export const PREVIOUS_RUN_WAIT_MS = 8_000;
const PREVIOUS_RUN_POLL_MS = 100;
/** The code of the pill that says the dry run could not start either, so no answer will come. */
export const DRY_RUN_CODE = "DRY_RUN_UNAVAILABLE";

/** Trimmed, lower-cased, and one final "." or "!" removed. */
export function normaliseReply(text: string): string {
  const lowered = text.trim().toLowerCase();
  return /[.!]$/.test(lowered) ? lowered.slice(0, -1) : lowered;
}

export type SendKind = "plain" | "plan-prompt" | "execute-reply";

export function sendKind(text: string, planMode: boolean): SendKind {
  if (!planMode) return "plain";
  return EXECUTE_REPLY.includes(normaliseReply(text)) ? "execute-reply" : "plan-prompt";
}

const escapeAttribute = (value: string) => value.replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

function openTag(name: string, attributes: [string, string | number][]): string {
  return `<${name}${attributes.map(([key, value]) => ` ${key}="${value}"`).join("")}>`;
}

function element(attachment: Attachment): string {
  switch (attachment.kind) {
    case "file":
      return `${openTag("file", [["path", escapeAttribute(attachment.path)], ["bytes", attachment.bytes]])}\n${attachment.content}\n</file>`;
    case "terminal":
      return `${openTag("terminal", [["lines", attachment.lines], ["captured-at", attachment.capturedAt]])}\n${attachment.content}\n</terminal>`;
    case "snippet": {
      const attributes: [string, string][] = attachment.language ? [["lang", escapeAttribute(attachment.language)]] : [];
      return `${openTag("snippet", attributes)}\n${attachment.content}\n</snippet>`;
    }
  }
}

/** The block put ahead of the operator's text; empty without attachments. */
export function contextBlock(attachments: readonly Attachment[]): string {
  if (!attachments.length) return "";
  return `<context>\n${attachments.map(element).join("\n")}\n</context>\n\n`;
}

export function engineContent(text: string, attachments: readonly Attachment[], kind: SendKind): string {
  return (kind === "plan-prompt" ? PLAN_MODE_PREFIX : "") + contextBlock(attachments) + text;
}

export function summarise(attachment: Attachment): AttachmentSummary {
  return {
    kind: attachment.kind,
    display: attachment.display,
    bytes: attachment.kind === "file" ? attachment.bytes : attachment.content.length,
    pinned: attachment.kind === "file" ? attachment.pinned : false,
  };
}

/** The global instruction, then the conversation's own, each trimmed; blank ones left out. */
export function systemInstruction(global: string | null | undefined, conversation: string | null | undefined): string {
  return [global?.trim() ?? "", conversation?.trim() ?? ""].filter(Boolean).join("\n\n");
}

export function buildMessages(system: string, earlier: readonly ChatTurn[], content: string): Message[] {
  const messages: Message[] = system ? [{ role: "system", content: system }] : [];
  for (const turn of earlier) messages.push({ role: turn.role, content: turn.content });
  messages.push({ role: "user", content });
  return messages;
}

/** The meta stored with a user turn; null when nothing applies. */
export function userMeta(summaries: AttachmentSummary[], planPrompt: boolean): object | null {
  const meta: { attachments?: AttachmentSummary[]; planPrompt?: true } = {};
  if (summaries.length) meta.attachments = summaries;
  if (planPrompt) meta.planPrompt = true;
  return Object.keys(meta).length ? meta : null;
}

type Api<S> = Pick<StoreApi<S>, "getState" | "setState" | "subscribe">;

export interface SendStores extends ChatStores, GateStores {
  context: Api<ChatContextState>;
  policy: Api<PolicyState>;
  preferences: Api<PreferencesState>;
}

export const pageSendStores: SendStores = {
  ...pageStores,
  context: useChatContextStore,
  policy: usePolicyStore,
  preferences: usePreferencesStore,
  drafts: useDraftsStore,
};

/** What a send from the composer says besides its text. */
export interface SendRequest {
  /** The draft the text was typed in: the send waits until that conversation is the one shown. */
  from?: string;
  /**
   * Called in the same step as the operator's turn is shown: the question is
   * now the conversation's (shown, and stored or waiting to be), so the
   * composer lets go of it. Not called for a send that does not start.
   */
  onAccepted?: () => void;
}

/**
 * The conversation a send goes to: the active one, or, when none is left, a
 * new one claimed for the screen before it becomes active (so loading it does
 * not clear the turn about to be shown). Null when it cannot be created.
 */
async function targetConversation(stores: SendStores): Promise<string | null> {
  const active = stores.conversations.getState().activeId;
  if (active !== null) return active;
  try {
    const fresh = await stores.conversations
      .getState()
      .create(DEFAULT_TITLE, null, null, (created) => stores.run.setState({ shownId: created.id }));
    return fresh.id;
  } catch (error) {
    // Nothing of this send can be stored: the operator is told so.
    surfaceStoreFailure(stores, null, error);
    return null;
  }
}

/**
 * Why a send cannot start now: the title of the conversation whose run is in
 * progress (only one run exists at a time); null when it can.
 */
export function sendBlockedBy(stores: ChatStores = pageStores): string | null {
  return runBlockingTitle(stores);
}

function refuseSend(stores: ChatStores): boolean {
  const title = sendBlockedBy(stores);
  if (title === null) return false;
  toast.error(`A run is in progress in "${title}"`);
  return true;
}

/** Ends the run whose start failed: nothing will answer, and the question is marked so. */
async function endFailedStart(stores: SendStores, error: string): Promise<void> {
  const run = stores.run.getState().run;
  if (run) stores.run.setState({ run: { ...run, failure: run.failure ?? error } });
  await endStream(stores);
}

/**
 * Sends the operator's text; answers whether it was sent. A send while a run
 * is in progress does not start (the operator is told where that run is), so
 * the caller keeps the text; one pressed while that run's end is on its way,
 * or while the conversation it was typed in is still opening, waits for it.
 * Never rejects.
 */
export async function sendChat(text: string, stores: SendStores = pageSendStores, request: SendRequest = {}): Promise<boolean> {
  // The last check is made in the same step as the run is claimed below, so
  // no other send comes between; while what the send needs is on its way, it waits.
  for (;;) {
    const verdict = sendVerdict(stores, request.from);
    const settled = "wait" in verdict ? await whenSendCanStart(stores, request.from) : verdict;
    if ("wait" in verdict && settled.go) continue;
    if (settled.go) break;
    toast.error(settled.reason);
    return false;
  }
  const { pinned, pending } = stores.context.getState();
  const attachments: Attachment[] = [...pinned, ...pending];
  const kind = sendKind(text, stores.policy.getState().planMode);
  const content = engineContent(text, attachments, kind);
  const summaries = attachments.map(summarise);
  const planPrompt = kind === "plan-prompt";

  // The run is claimed before anything is awaited, so that a second send
  // made meanwhile is refused.
  stores.run.setState({ run: newRun(stores.conversations.getState().activeId, text, planPrompt) });
  const conversationId = await targetConversation(stores);
  const provisionalId = addUserTurn(stores, text, summaries, planPrompt);
  request.onAccepted?.();
  if (conversationId !== null) {
    // A failure shows at once and the turn waits, marked, for the next write.
    void saveTurn(stores, conversationId, "user", text, null, userMeta(summaries, planPrompt), provisionalId);
  }
  stores.context.getState().clearPending();

  const turns = stores.chat.getState().turns;
  const earlier = turns.filter((turn) => turn.id !== provisionalId);
  const conversation = stores.conversations.getState().list.find((entry) => entry.id === conversationId);
  const system = systemInstruction(stores.preferences.getState().systemPrompt, conversation?.system_prompt);
  const messages = buildMessages(system, earlier, content);

  const onScreen = stores.run.getState().shownId === conversationId;
  const titleSource = onScreen ? (turns.find((turn) => turn.role === "user")?.content ?? text) : text;
  stores.run.setState({ run: newRun(conversationId, titleSource, planPrompt) });

  try {
    await chatOnceFree(stores, messages);
    // Its conversation was deleted before the run had started: the stop then
    // found nothing to stop, so it goes now.
    if (stores.run.getState().run?.discarded) void engineApi.abort();
  } catch (error) {
    if (String(error) === RUN_IN_PROGRESS) {
      // The engine link still ends the run before: the dry run would be
      // refused alike, and its answer could not be told from that run's.
      await pushEvent(stores, { type: "error.surface", seq: Date.now(), code: DRY_RUN_CODE, veil_message: RUN_IN_PROGRESS, recoverable: true });
      await endFailedStart(stores, RUN_IN_PROGRESS);
      return true;
    }
    const now = Date.now();
    await pushEvent(
      stores,
      {
        type: "error.surface",
        seq: now,
        code: FALLBACK_CODE,
        veil_message: `ostrel unavailable: ${String(error)} — falling back to mock`,
        recoverable: true,
      },
      now,
    );
    // The notice must outlive the dry run's session start: it tells the
    // operator whose answer follows.
    // A store failure of the operator's turn may have come in meanwhile, so
    // the notice is looked up by its code, not taken as the last pill.
    const notice = [...stores.chat.getState().errors].reverse().find((error) => error.code === FALLBACK_CODE);
    const run = stores.run.getState().run;
    if (run && notice) stores.run.setState({ run: { ...run, keepErrors: [...run.keepErrors, notice.ts] } });
    try {
      await engineApi.startDryRun(content);
    } catch (dryRunError) {
      // Nothing will answer this turn: a second pill says why, and stays.
      const at = Date.now();
      await pushEvent(
        stores,
        { type: "error.surface", seq: at, code: DRY_RUN_CODE, veil_message: String(dryRunError), recoverable: false },
        at,
      );
      await endFailedStart(stores, String(dryRunError));
    }
  }
  return true;
}

/**
 * Starts the engine run, waiting while the engine link is still ending the
 * page's previous run; any other failure, a refusal past the wait, or a send
 * stopped or discarded meanwhile rejects as the start would.
 */
async function chatOnceFree(stores: SendStores, messages: Message[]): Promise<void> {
  const deadline = Date.now() + PREVIOUS_RUN_WAIT_MS;
  for (;;) {
    try {
      await engineApi.chat(messages, stores.preferences.getState().variantOverride);
      return;
    } catch (error) {
      const run = stores.run.getState().run;
      const waiting = String(error) === RUN_IN_PROGRESS && Date.now() < deadline && !run?.stopped && !run?.discarded;
      if (!waiting) throw error;
      await new Promise((resolve) => setTimeout(resolve, PREVIOUS_RUN_POLL_MS));
    }
  }
}

/** Resends the last user message, dropping it and what followed from the screen; nothing while a run is going. */
export async function retryLastPrompt(stores: SendStores = pageSendStores): Promise<void> {
  const { turns, status } = stores.chat.getState();
  if (status === "running" || refuseSend(stores)) return;
  let index = -1;
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    if (turns[i].role === "user") {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  const text = turns[index].content;
  // The resend stores the message again, so the dropped copies that wait to
  // be stored are no longer wanted.
  const conversationId = stores.conversations.getState().activeId;
  const dropped = turns.slice(index).filter((turn) => turn.unsaved).map((turn) => turn.id);
  if (conversationId !== null && dropped.length) stores.conversations.getState().dropUnsaved(conversationId, dropped);
  // The store keeps every attempt; those stored are marked, so that a later
  // load shows the exchange once, as the screen does now.
  if (conversationId !== null) void markRetried(stores, conversationId, turns.slice(index));
  stores.chat.setState({ turns: turns.slice(0, index) });
  await sendChat(text, stores);
}
