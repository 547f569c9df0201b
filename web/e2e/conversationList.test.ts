// The conversation list in the real window at 1200 x 800 beside the
// Conversation and Terminal panels, whose minimums leave it no room: it
// folds, the Conversation panel's control shows it as a drawer over the
// panel, a conversation is deleted from the drawer after the program's own
// confirmation dialog (the drawer stays open under it), and Escape and a pick
// fold it again, the focus going back to where it was.
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_URL, startProgram, type Program } from "./support/program";
import { okCall, waitFor, windowShot } from "./support/window";
import { answerDialog, dialogWindows, until } from "./support/windows";

let program: Program;

interface Conversation {
  id: string;
  title: string;
}

interface Screen {
  listPlace: string | null;
  columnShown: boolean;
  toggle: { title: string; expanded: string | null } | null;
  drawer: { left: number; right: number; top: number } | null;
  titles: string[];
  ai: { left: number; right: number; width: number; headerBottom: number } | null;
  terminal: number;
  composer: number;
  focus: string;
  toasts: string[];
}

const SCREEN = `
  const box = (el) => el ? el.getBoundingClientRect() : null;
  const ai = document.querySelector('.vantel-panel[data-panel-type="ai"]');
  const toggle = ai && ai.querySelector(".vantel-panel-list-toggle");
  const drawer = document.querySelector(".vantel-clist-drawer .vantel-clist");
  const column = document.querySelector(".vantel-body > .vantel-clist");
  const active = document.activeElement;
  const d = box(drawer), a = box(ai), h = box(ai && ai.querySelector(".vantel-panel-header"));
  return {
    listPlace: document.querySelector(".vantel-body").getAttribute("data-list"),
    columnShown: !!column && column.checkVisibility(),
    toggle: toggle ? { title: toggle.title, expanded: toggle.getAttribute("aria-expanded") } : null,
    drawer: d ? { left: Math.round(d.left), right: Math.round(d.right), top: Math.round(d.top) } : null,
    titles: [...document.querySelectorAll(".vantel-clist-drawer .vantel-crow-title")].map((t) => t.textContent),
    ai: a ? { left: Math.round(a.left), right: Math.round(a.right), width: Math.round(a.width), headerBottom: Math.round(h.bottom) } : null,
    terminal: Math.round(box(document.querySelector('.vantel-panel[data-panel-type="terminal"]'))?.width ?? 0),
    composer: Math.round(box(document.querySelector('[data-panel-type="ai"] .vantel-composer-input'))?.width ?? 0),
    focus: active === document.body ? "body" : active.matches(".vantel-composer-input") ? "composer"
      : active.closest(".vantel-clist-drawer") ? "drawer" : active.className,
    toasts: [...document.querySelectorAll(".vantel-toast-message")].map((t) => t.textContent),
  };`;

const screen = async () => (await program.driver.executeScript(SCREEN)) as Screen;
const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });

beforeAll(async () => {
  program = await startProgram();
  await program.driver.manage().window().setRect({ width: 1200, height: 800 });
  await program.driver.wait(async () => program.driver.executeScript("return !!document.querySelector('.vantel-clist[data-ready=\"true\"]')"), 30_000);
  for (const title of ["Keep me", "Delete me"]) await okCall(program, "db_create_conversation", { title });
  // The page writes its stores while it starts: the workspace goes in once it has settled.
  await program.driver.wait(async () => program.driver.executeScript("return localStorage.getItem('vantel.conversations') !== null"), 20_000);
  await program.driver.executeScript(
    "for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
    {
      "vantel.tabs": envelope({ active: "conversation", showInternal: false }),
      "vantel.panels": envelope({ panels: [{ id: "ai-default", type: "ai", focused: true }, { id: "terminal-e2e", type: "terminal", focused: false }] }),
    },
  );
  await program.driver.get(APP_URL);
  // The screenshots show the window once the splash has gone.
  await program.driver.wait(async () => program.driver.executeScript("return !document.querySelector('.vantel-splash')"), 20_000);
});

afterAll(async () => {
  await program?.stop();
});

describe("the conversation list beside the Conversation and Terminal panels at 1200 x 800", () => {
  it("folds, comes back as a drawer over the Conversation panel by its control, and a conversation is deleted from it", async () => {
    const folded = await waitFor(screen, (s) => s.listPlace === "folded" && s.toggle !== null && s.terminal > 0, "the folded list and its control");
    expect(folded.columnShown).toBe(false);
    expect(folded.toggle).toEqual({ title: "Show conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)", expanded: "false" });

    await program.driver.findElement({ css: '.vantel-panel[data-panel-type="ai"] .vantel-panel-list-toggle' }).click();
    const open = await waitFor(screen, (s) => s.titles.includes("Delete me") && s.titles.includes("Keep me"), "the drawer with its rows");
    // It lies over the Conversation panel below its header, which keeps its
    // width (and the composer its 280 px), and leaves the control uncovered.
    expect(open.drawer!.left).toBeGreaterThanOrEqual(open.ai!.left);
    expect(open.drawer!.right).toBeLessThan(open.ai!.right);
    expect(open.drawer!.top).toBeGreaterThanOrEqual(open.ai!.headerBottom);
    expect([open.ai!.width, open.terminal]).toEqual([folded.ai!.width, folded.terminal]);
    expect(open.ai!.width).toBeGreaterThanOrEqual(460);
    expect(open.composer).toBeGreaterThanOrEqual(280);
    expect(open.toggle).toEqual({ title: "Hide conversation list (Ctrl+B; Ctrl+Shift+B in the terminal)", expanded: "true" });
    expect(open.focus).toBe("drawer");
    await windowShot(program, "list-drawer-1200");

    // The row's actions show under the pointer; Delete asks in the program's
    // own dialog, which the page waits for.
    const row = await program.driver.findElement({ xpath: "//*[contains(@class,'vantel-clist-drawer')]//*[contains(@class,'vantel-crow')][.//*[text()='Delete me']]" });
    await program.driver.actions().move({ origin: row }).perform();
    const remove = row.findElement({ css: "button[title='Delete']" });
    const click = remove.click();
    const dialog = await until(() => dialogWindows()[0], "the confirmation dialog");
    answerDialog(dialog.id, "Return");
    await click;
    const after = await waitFor(screen, (s) => !s.titles.includes("Delete me") && s.toasts.includes("Conversation deleted"), "the row gone");
    // The drawer stayed open under the dialog.
    expect(after.titles).toContain("Keep me");
    expect(after.toggle?.expanded).toBe("true");
    const stored = await okCall<Conversation[]>(program, "db_list_conversations", {});
    expect(stored.map((c) => c.title)).not.toContain("Delete me");
    expect(stored.map((c) => c.title)).toContain("Keep me");

    // Escape folds it.
    await program.driver.findElement({ css: ".vantel-clist-drawer input" }).click();
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    const closed = await waitFor(screen, (s) => s.drawer === null, "the drawer folded");
    expect(closed.toggle?.expanded).toBe("false");
  });

  it("opens from the composer with Ctrl+B, folds on a pick, and gives the cursor back to the composer", async () => {
    const composer = await program.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
    await composer.click();
    await program.driver.actions().keyDown(Key.CONTROL).sendKeys("b").keyUp(Key.CONTROL).perform();
    await waitFor(screen, (s) => s.titles.includes("Keep me") && s.focus === "drawer", "the drawer with the focus in it");
    const row = await program.driver.findElement({ xpath: "//*[contains(@class,'vantel-clist-drawer')]//*[contains(@class,'vantel-crow')][.//*[text()='Keep me']]" });
    await row.click();
    const picked = await waitFor(screen, (s) => s.drawer === null && s.focus === "composer", "the drawer folded, the cursor in the composer");
    expect(picked.listPlace).toBe("folded");
    const id = (await program.driver.executeScript("return JSON.parse(localStorage.getItem('vantel.conversations')).state.activeId")) as string;
    const stored = await okCall<Conversation[]>(program, "db_list_conversations", {});
    expect(stored.find((c) => c.id === id)?.title).toBe("Keep me");
    await windowShot(program, "list-drawer-picked-1200");
  });

  it("at 800 x 600, where the list never stands, shows it by the control as a drawer", async () => {
    await program.driver.manage().window().setRect({ width: 800, height: 600 });
    const narrow = await waitFor(screen, (s) => s.toggle?.expanded === "false" && s.ai !== null && s.ai.right < 800, "the control in the narrow window");
    expect(narrow.columnShown).toBe(false);
    await program.driver.findElement({ css: '.vantel-panel[data-panel-type="ai"] .vantel-panel-list-toggle' }).click();
    const open = await waitFor(screen, (s) => s.titles.includes("Keep me"), "the drawer in the narrow window");
    expect(open.drawer!.left).toBeGreaterThanOrEqual(open.ai!.left);
    expect(open.drawer!.right).toBeLessThan(open.ai!.right);
    expect(open.composer).toBeGreaterThanOrEqual(280);
    await windowShot(program, "list-drawer-800");
    await program.driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(screen, (s) => s.drawer === null, "the drawer folded");
  });
});
