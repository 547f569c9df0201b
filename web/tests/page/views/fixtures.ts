// Canned records for the full-page views' page tests and benchmarks: an
// engine catalogue, conversations, and the page opened with a view's tab.
import type { Browser, Page } from "playwright-core";
import { conversation, DAY, HOME } from "../chat/fixtures";
import { openPage, type AnswerTable, type PageOptions, type PageSession } from "../harness";

export { conversation, DAY };

export const DATA_DIR = "/home/op/.local/share/com.draxe.vantel";

export const TOOLS = [
  { name: "browse_url", doc: "Open a page and read it" },
  { name: "execute_shell", doc: "Run a shell command" },
  { name: "frobnicate", doc: "" },
  { name: "read_file", doc: "Read a file from disk" },
  { name: "write_file", doc: "Write a file to disk" },
];

// Tiers in the order fast, router, an unknown one and none: groups read router, fast, (untagged), experimental.
export const MODELS = [
  { name: "quick-7b", tier: "fast", provider: "local", description: "Low latency", kind: "chat" },
  { name: "router-small", tier: "router", provider: "hosted", description: "Picks a lane", kind: "router" },
  { name: "lab-x", tier: "experimental", provider: "lab", description: "", kind: "chat" },
  { name: "_error", description: "MODEL_CHAIN import failed: no module named config" },
];

export const SOURCE = "/home/op/Projects/ostrel-kestrane";

export const introspection = (tools = TOOLS, models: unknown[] = MODELS, source = SOURCE) => ({ tools, models, source });

export function viewAnswers(list: unknown[], extra: AnswerTable = {}): AnswerTable {
  return {
    "shell.path.home_dir": { value: HOME },
    "shell.path.app_data_dir": { value: DATA_DIR },
    db_list_conversations: { value: list },
    db_last_active: { value: (list[0] as { id?: string } | undefined)?.id ?? null },
    db_create_conversation: { value: conversation("conv_first", { title: "New conversation" }) },
    db_get_turns: { value: [] },
    db_search: { value: [] },
    ostrel_introspect: { value: introspection() },
    get_engine_url: { value: "ws://127.0.0.1:9400" },
    read_console_token: { value: "" },
    ...extra,
  };
}

export const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });

/** Opens the page with a rail tab already chosen (through the stored tabs) and waits for its view. */
export async function openView(
  browser: Browser,
  tab: string,
  answers: AnswerTable,
  options: Omit<PageOptions, "answers"> & { showInternal?: boolean } = {},
): Promise<PageSession> {
  const { showInternal = false, storage, ...rest } = options;
  const session = await openPage(browser, {
    ...rest,
    answers,
    storage: { "vantel.tabs": envelope({ active: tab, showInternal }), ...storage },
  });
  await session.page.waitForSelector(".vantel-tab .vantel-tab-title");
  return session;
}

export const rail = (page: Page, tab: string) => page.locator(`.vantel-rail-btn[data-tab="${tab}"]`);
export const section = (page: Page, title: string) => page.locator(`.vantel-tab-section[data-section^="${title}"]`);
export const sectionTitles = (page: Page) => page.$$eval(".vantel-tab .vantel-tab-section-title", (els) => els.map((el) => el.textContent));
