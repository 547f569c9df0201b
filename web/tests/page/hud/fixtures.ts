// Sessions of the whole page for the HUD, palette and key-map tests: a store
// with a few conversations and the fake bridge's answers for them.
import type { Browser, Page } from "playwright-core";
import { openPage, type AnswerTable, type PageSession } from "../harness";

export const conversationRecord = (id: string, title: string, change: Record<string, unknown> = {}) => ({
  id,
  title,
  workspace_path: null,
  parent_id: null,
  fork_from_turn_id: null,
  variant: null,
  pinned: false,
  archived: false,
  created_at: Date.now() - 86_400_000,
  updated_at: Date.now(),
  turn_count: 2,
  preview: null,
  system_prompt: null,
  ...change,
});

export const THREE = [
  conversationRecord("conv_a", "Alpha plans"),
  conversationRecord("conv_b", "Beta notes"),
  conversationRecord("conv_c", "Gamma logs"),
];

export function pageAnswers(list = THREE, extra: AnswerTable = {}): AnswerTable {
  return {
    "shell.path.home_dir": { value: "/home/op" },
    db_list_conversations: { value: list },
    db_last_active: { value: list[0]?.id ?? null },
    db_get_turns: { value: [] },
    db_search: { value: [] },
    db_set_pinned: { value: null },
    ostrel_abort: { value: true },
    ...extra,
  };
}

export async function openShell(browser: Browser, extra: AnswerTable = {}, list = THREE): Promise<PageSession> {
  const session = await openPage(browser, { answers: pageAnswers(list, extra), waitFor: ".vantel-clist[data-ready='true']" });
  await session.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: "https://vantel.test" });
  return session;
}

/** The texts of the palette's rows, as "category|label|hint". */
export const paletteRows = (page: Page) =>
  page.$$eval(".vantel-palette-row", (rows) =>
    rows.map((row) =>
      [".vantel-palette-category", ".vantel-palette-label", ".vantel-palette-hint"].map((s) => row.querySelector(s)?.textContent ?? "").join("|"),
    ),
  );

export const selectedRow = (page: Page) => page.getAttribute(".vantel-palette-row[aria-selected='true']", "data-id");

export const activeTab = (page: Page) => page.getAttribute(".vantel-rail-btn[aria-current='page']", "data-tab");

export const toastTexts = (page: Page) => page.$$eval(".vantel-toast-message", (els) => els.map((el) => el.textContent ?? ""));

export const emitEvents = (session: PageSession, events: unknown[]) =>
  session.page.evaluate((list) => {
    const h = (window as unknown as { __harness: { emit(e: string, p: unknown): void } }).__harness;
    for (const event of list) h.emit("vrem://event", event);
  }, events);
