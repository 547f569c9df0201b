// Sessions of the whole page for the HUD, palette and key-map tests: a store
// with a few conversations and the fake bridge's answers for them.
import type { Browser, Page } from "playwright-core";
import { answers, conversation } from "../chat/fixtures";
import { openPage, type AnswerTable, type PageSession } from "../harness";

export const THREE = [
  conversation("conv_a", { title: "Alpha plans", turn_count: 2 }),
  conversation("conv_b", { title: "Beta notes", turn_count: 2 }),
  conversation("conv_c", { title: "Gamma logs", turn_count: 2 }),
];

export async function openShell(browser: Browser, extra: AnswerTable = {}, list = THREE): Promise<PageSession> {
  const session = await openPage(browser, { answers: answers(list, extra), waitFor: ".vantel-clist[data-ready='true']" });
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

/** Where the selected row stands among the rows, and how many rows are selected. */
export const selectedPlace = (page: Page) =>
  page.$$eval(".vantel-palette-row", (rows) => {
    const selected = rows.flatMap((row, i) => (row.getAttribute("aria-selected") === "true" ? [i] : []));
    return { at: selected[0] ?? -1, selected: selected.length };
  });

export const activeTab = (page: Page) => page.getAttribute(".vantel-rail-btn[aria-current='page']", "data-tab");

export const toastTexts = (page: Page) => page.$$eval(".vantel-toast-message", (els) => els.map((el) => el.textContent ?? ""));

export const emitEvents = (session: PageSession, events: unknown[]) =>
  session.page.evaluate((list) => {
    const h = (window as unknown as { __harness: { emit(e: string, p: unknown): void } }).__harness;
    for (const event of list) h.emit("vrem://event", event);
  }, events);
