// Records and sessions for the chat path's page tests.
import type { Browser, Page } from "playwright-core";
import { openPage, type AnswerTable, type PageSession } from "../harness";
import { CHAT_DIST } from "./pageBuild";
import type { Conversation, StoredTurn } from "../../../src/stores/conversations";
import { conversationRecord, storedTurnRecord } from "../../support/records.mjs";

export const HOME = "/home/op";
export const DAY = 86_400_000;

// The store's own record type: the tests answer with what the native side writes.
export type ConversationRecord = Conversation;

/** A conversation made a day ago and touched now. */
export const conversation = (id: string, change: Partial<ConversationRecord> = {}): ConversationRecord =>
  conversationRecord(id, { created_at: Date.now() - DAY, updated_at: Date.now(), ...change });

/** A turn stored a minute ago, a millisecond apart from its neighbours. */
export const storedTurn = (conversationId: string, position: number, role: string, content: string, change: Partial<StoredTurn> = {}) =>
  storedTurnRecord(conversationId, position, role, content, { ts: Date.now() - 60_000 + position, ...change });

export function answers(list: ConversationRecord[], extra: AnswerTable = {}): AnswerTable {
  return {
    "shell.path.home_dir": { value: HOME },
    db_list_conversations: { value: list },
    db_last_active: { value: list[0]?.id ?? null },
    db_get_turns: { value: [] },
    db_search: { value: [] },
    // An answer stored as it streams is rewritten in place; the store answers the time it wrote.
    db_update_turn: { value: Date.now() },
    ostrel_chat: { value: null },
    ostrel_abort: { value: true },
    ...extra,
  };
}

export async function openChat(browser: Browser, table: AnswerTable, viewport = { width: 1200, height: 800 }): Promise<PageSession> {
  const session = await openPage(browser, { dist: CHAT_DIST, answers: table, waitFor: ".vantel-clist[data-ready='true']", viewport });
  await session.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: "https://vantel.test" });
  return session;
}

/** Reads a store field of the page. */
export const storeField = (page: Page, store: string, field: string) =>
  page.evaluate(
    ([s, f]) => ((window as unknown as Record<string, Record<string, { getState(): Record<string, unknown> }>>).__chat[s].getState()[f]),
    [store, field] as const,
  );

export const toasts = (page: Page) =>
  page.evaluate(() =>
    ((window as unknown as { __chat: { toasts: { getState(): { toasts: { kind: string; message: string }[] } } } }).__chat.toasts
      .getState()
      .toasts.map((t) => `${t.kind}: ${t.message}`)),
  );

export const clipboard = (page: Page) => page.evaluate(() => navigator.clipboard.readText());

/** Pushes engine events the way the native side does, all in one task. */
export const emitAll = (page: Page, events: unknown[], eof = false) =>
  page.evaluate(
    ([list, end]) => {
      const h = (window as unknown as { __harness: { emit(e: string, p: unknown): void } }).__harness;
      for (const event of list as unknown[]) h.emit("vrem://event", event);
      if (end) h.emit("vrem://eof", null);
    },
    [events, eof] as const,
  );
