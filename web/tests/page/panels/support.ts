// What the panel page tests share: the store answers the shell needs at start,
// stored envelopes, and readers of the workspace and the toasts.
import type { Page } from "playwright-core";
import type { Browser } from "playwright-core";
import { expect } from "vitest";
import { openPage, type PageOptions, type PageSession } from "../harness";
import { conversationRecord } from "../../support/records.mjs";

export const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });

const storeAnswers = {
  db_list_conversations: { value: [] },
  db_last_active: { value: null },
  db_create_conversation: { value: conversationRecord("conv_first", { title: "New conversation", created_at: 1, updated_at: 1 }) },
  db_get_turns: { value: [] },
  "shell.path.home_dir": { value: "/home/op" },
};

/** Local storage for a workspace of the given panels, the first one focused, on the given tab. */
export function workspace(tab: string, panels: { id: string; type: string; payload?: unknown }[]): Record<string, string> {
  return {
    "vantel.tabs": envelope({ active: tab, showInternal: false }),
    "vantel.panels": envelope({ panels: panels.map((panel, index) => ({ ...panel, focused: index === 0 })) }),
  };
}

export const panelTypes = (page: Page) =>
  page.$$eval(".vantel-panel", (els) =>
    els.map((el) => `${el.getAttribute("data-panel-type")}${el.classList.contains("vantel-panel-focused") ? "*" : ""}`),
  );

export const toasts = (page: Page) => page.$$eval(".vantel-toast-message", (els) => els.map((el) => el.textContent ?? ""));

/** The kind of each toast shown ("success", "error" or "info"), in the order of `toasts`. */
export const toastKinds = (page: Page) =>
  page.$$eval(".vantel-toast", (els) =>
    els.map((el) => [...el.classList].map((name) => /^vantel-toast-(success|error|info)$/.exec(name)?.[1]).find(Boolean) ?? ""),
  );

/** Opens the page, runs the body and expects no page errors, console errors or policy violations. */
export async function withPage(browser: Browser, options: PageOptions, body: (s: PageSession) => Promise<void>) {
  const session = await openPage(browser, { ...options, answers: { ...storeAnswers, ...options.answers } });
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}
