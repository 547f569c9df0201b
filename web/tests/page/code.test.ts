// The Code panel on the fake bridge with a fake home folder: the explorer,
// opening, editing and saving, the save key, the questions that keep unsaved
// edits and other writers' changes, files that cannot be edited, and attach.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Dialog, Page } from "playwright-core";
import { envelope, launch, openPage, shot, toastTexts, waitUntil as until, type PageSession } from "./harness";
import { answers, conversation } from "./chat/fixtures";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const HOME_FILES = {
  "Projects/app/src/main.ts": "export const answer = 42;\n",
  "Projects/app/README.md": "# App\n",
  "Projects/app/zz-notes/": "",
  "Projects/app/aa.txt": "first by name\n",
  "Projects/app/windows.txt": "one\r\ntwo\r\n",
  "Projects/app/blob.bin": "a\u0000b",
  "Projects/app/big.ts": "x".repeat(70_000),
  "Projects/app/MAIN.TS": "shout\n",
  "Projects/tool.rs": "fn main() {}\n",
};

interface Options {
  codeRoot?: string;
  files?: Record<string, string>;
  /** Panels beside the code panel, in the same row. */
  beside?: string[];
  viewport?: { width: number; height: number };
  /** Page problems the test itself causes. */
  expectedProblem?: RegExp;
}

async function withCode(
  { codeRoot = "Projects/app", files = HOME_FILES, beside = [], viewport, expectedProblem }: Options,
  body: (s: PageSession) => Promise<void>,
) {
  const panels = [
    { id: "code-1", type: "code", focused: true },
    ...beside.map((type, i) => ({ id: `${type}-${i + 2}`, type, focused: false })),
  ];
  const session = await openPage(browser, {
    answers: answers([conversation("conv_a")]),
    storage: {
      "vantel.tabs": envelope({ active: "code", showInternal: false }),
      "vantel.panels": envelope({ panels }),
      "vantel.preferences": envelope({ variantOverride: null, codeRoot, systemPrompt: "" }),
    },
    files,
    viewport,
    waitFor: ".vantel-code-wrap",
  });
  try {
    await body(session);
    const problems = await session.collectProblems();
    expect(problems.filter((problem) => !expectedProblem?.test(problem))).toEqual([]);
  } finally {
    await session.close();
  }
}

const entryNames = (page: Page) => page.$$eval(".vantel-code-entry", (els) => els.map((el) => el.textContent));
const entry = (page: Page, name: string) => page.locator(".vantel-code-entry", { hasText: name }).first();
const editorText = (page: Page) =>
  page.$$eval(".vantel-code-editor .cm-line", (lines) => lines.map((line) => line.textContent).join("\n"));
const headerStates = (page: Page) => page.$$eval(".vantel-code-state", (els) => els.map((el) => el.textContent));
const storedRoot = (page: Page) =>
  page.evaluate(() => JSON.parse(localStorage.getItem("vantel.preferences") ?? "null")?.state?.codeRoot);

async function open(page: Page, name: string, expected: string) {
  await entry(page, name).click();
  await until(async () => (await editorText(page)).startsWith(expected), `${name} in the editor`);
}

/** Answers the next dialog and returns its text. */
function answerDialog(page: Page, accept: boolean): Promise<string> {
  return new Promise((resolve) => {
    page.once("dialog", (dialog: Dialog) => {
      const text = dialog.message();
      void (accept ? dialog.accept() : dialog.dismiss()).then(() => resolve(text));
    });
  });
}

/** Types at the end of the editor's text. */
async function typeAtEnd(page: Page, text: string) {
  await page.locator(".vantel-code-editor .cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

describe("explorer", () => {
  test("folders first, then files in locale order; the code root follows every listing", () =>
    withCode({}, async ({ page }) => {
      await until(async () => (await entryNames(page)).length > 1, "the listing");
      expect(await entryNames(page)).toEqual([
        "←..", "▸src", "▸zz-notes", "◊aa.txt", "◊big.ts", "◊blob.bin", "◊MAIN.TS", "◊README.md", "◊windows.txt",
      ]);
      await entry(page, "src").click();
      await until(async () => (await entryNames(page)).includes("◊main.ts"), "src");
      expect(await page.locator(".vantel-code-folder").textContent()).toBe("Projects/app/src");
      expect(await storedRoot(page)).toBe("Projects/app/src");
      await entry(page, "..").click();
      await until(async () => (await entryNames(page)).includes("▸src"), "back up");
      expect(await storedRoot(page)).toBe("Projects/app");
    }));

  test('".." from Projects climbs into the refused home folder: an empty list, and the folder stays', () =>
    withCode({ codeRoot: "Projects" }, async (s) => {
      const { page } = s;
      await until(async () => (await entryNames(page)).includes("▸app"), "Projects");
      expect((await entryNames(page))[0]).toBe("←..");
      await entry(page, "..").click();
      await until(async () => (await entryNames(page)).length === 1, "an empty list");
      expect(await page.locator(".vantel-code-folder").textContent()).toBe("Projects");
      expect(await storedRoot(page)).toBe("Projects");
      expect((await s.callsTo("shell.fs.read_dir")).at(-1)!.args).toEqual({ path: "" });
    }));

  test("a file made meanwhile shows when the operator comes back to the panel", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await until(async () => (await entryNames(page)).length > 1, "the listing");
      expect((await entryNames(page)).some((name) => name.includes("made-later.txt"))).toBe(false);
      await s.setFile("Projects/app/made-later.txt", "made in the terminal\n");
      // The focus goes elsewhere (the rail), then back into the panel.
      await page.locator(".vantel-rail-btn").first().focus();
      await page.locator(".vantel-code-entry").first().focus();
      await until(async () => (await entryNames(page)).some((name) => name.includes("made-later.txt")), "the new file");
    }));

  test("a click that brings the focus back opens its entry: listing the folder again moves nothing under it", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await until(async () => (await entryNames(page)).includes("▸src"), "the listing");
      const asked = (await s.callsTo("shell.fs.read_dir")).length;
      await s.setAnswer("shell.fs.read_dir", { pending: true });
      await page.locator(".vantel-rail-btn").first().focus();
      const before = (await entry(page, "src").boundingBox())!;
      await page.mouse.move(before.x + before.width / 2, before.y + before.height / 2);
      await page.mouse.down();
      await until(async () => (await s.callsTo("shell.fs.read_dir")).length > asked, "the folder listed again");
      expect((await entry(page, "src").boundingBox())!.y).toBe(before.y);
      await page.mouse.up();
      await until(async () => (await s.callsTo("shell.fs.read_dir")).length > asked + 1, "src listed");
      expect((await s.callsTo("shell.fs.read_dir")).at(-1)!.args).toEqual({ path: "Projects/app/src" });
      await s.release("shell.fs.read_dir", { value: [{ name: "main.ts", isDirectory: false, isFile: true }] });
      await until(async () => (await entryNames(page)).includes("◊main.ts"), "src");
      expect(await page.locator(".vantel-code-folder").textContent()).toBe("Projects/app/src");
    }));

  test('at the home folder there is no ".." entry', () =>
    withCode({ codeRoot: "." }, async (s) => {
      const { page } = s;
      await until(async () => (await s.callsTo("shell.fs.read_dir")).length > 0, "the listing");
      await page.waitForTimeout(100);
      expect(await entryNames(page)).toEqual([]);
      await shot(page, "code-empty");
    }));
});

describe("editing", () => {
  test("open, edit, save: the text reaches the file, Saved shows for a moment and the key saves too", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await entry(page, "src").click();
      await open(page, "main.ts", "export const answer = 42;");
      expect(await page.locator(".vantel-code-language").textContent()).toBe("TYPESCRIPT");
      expect(await page.locator(".vantel-code-entry-open").textContent()).toBe("◊main.ts");
      expect(await page.locator(".vantel-code-save").isDisabled()).toBe(true);
      await typeAtEnd(page, "// more");
      await until(async () => (await headerStates(page)).includes("Unsaved"), "Unsaved");
      await page.locator(".vantel-code-save").click();
      await until(async () => (await headerStates(page)).includes("Saved"), "Saved");
      expect(await s.file("Projects/app/src/main.ts")).toBe("export const answer = 42;\n// more");
      expect(await page.locator(".vantel-code-save").isDisabled()).toBe(true);
      await shot(page, "code-saved");
      await until(async () => !(await headerStates(page)).includes("Saved"), "Saved to go");

      await typeAtEnd(page, "!");
      await page.keyboard.press("Control+s");
      await until(async () => (await s.file("Projects/app/src/main.ts"))?.endsWith("!") ?? false, "the key's save");
      // The first keystroke after a save takes "Saved" away.
      await until(async () => (await headerStates(page)).includes("Saved"), "Saved");
      await typeAtEnd(page, "?");
      await until(async () => (await headerStates(page)).join() === "Unsaved", "Saved gone");
      expect((await s.callsTo("shell.fs.write_text_file")).length).toBe(2);
      const recent = await page.evaluate(() => JSON.parse(localStorage.getItem("vantel.chatcontext")!).state.recentFiles);
      expect(recent[0].path).toBe("Projects/app/src/main.ts");
    }));

  test("the save key is left alone with no file open, and taken but writes nothing with a clean file", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await until(async () => (await entryNames(page)).length > 1, "the listing");
      await page.evaluate(() => {
        // The events themselves are kept: whether a listener added later took the key shows once the press is over.
        const seen: KeyboardEvent[] = [];
        (window as unknown as { __saveKeys: KeyboardEvent[] }).__saveKeys = seen;
        window.addEventListener("keydown", (event) => {
          if (event.key.toLowerCase() === "s") seen.push(event);
        });
      });
      const saveKeys = () =>
        page.evaluate(() => (window as unknown as { __saveKeys: KeyboardEvent[] }).__saveKeys.map((e) => e.defaultPrevented));
      await page.keyboard.press("Meta+s");
      await open(page, "aa.txt", "first by name");
      await page.locator(".vantel-code-editor .cm-content").click();
      await page.keyboard.press("Meta+s");
      await page.keyboard.press("Control+S");
      await until(async () => (await saveKeys()).length >= 3, "the keys");
      expect((await saveKeys()).slice(-3)).toEqual([false, true, true]);
      expect(await s.callsTo("shell.fs.write_text_file")).toEqual([]);
    }));

  test("a failed write keeps the edits and says so", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await open(page, "aa.txt", "first by name");
      await typeAtEnd(page, "more");
      await s.setAnswer("shell.fs.write_text_file", { error: "write: disk full" });
      await page.locator(".vantel-code-save").click();
      await until(async () => (await headerStates(page)).includes("Save failed"), "Save failed");
      expect(await headerStates(page)).toContain("Unsaved");
      expect(await editorText(page)).toContain("more");
      // The reason stands beside the state.
      expect(await page.locator(".vantel-code-state-error").getAttribute("title")).toBe(
        "Could not write aa.txt: write: disk full",
      );
    }));

  test("a file the operator may not write says Read-only from the start; a save is still tried", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await open(page, "MAIN.TS", "shout");
      expect(await headerStates(page)).toEqual([]);
      await s.setAnswer("shell.fs.stat", { value: { isDirectory: false, isFile: true, size: 14, writable: false } });
      await open(page, "aa.txt", "first by name");
      expect(await headerStates(page)).toEqual(["Read-only"]);
      await shot(page, "code-read-only");
      await typeAtEnd(page, "more");
      await s.setAnswer("shell.fs.write_text_file", { error: "failed to write file: Permission denied" });
      await page.locator(".vantel-code-save").click();
      await until(async () => (await headerStates(page)).includes("Save failed"), "Save failed");
      expect(await headerStates(page)).toEqual(["Read-only", "Unsaved", "Save failed"]);
      expect(await editorText(page)).toContain("more");
    }));

  test("CRLF line breaks are written back as they were", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await open(page, "windows.txt", "one");
      await typeAtEnd(page, "three");
      await page.keyboard.press("Control+s");
      await until(async () => (await s.file("Projects/app/windows.txt")) !== "one\r\ntwo\r\n", "the save");
      expect(await s.file("Projects/app/windows.txt")).toBe("one\r\ntwo\r\nthree");
    }));

  test("CR-only breaks are kept; a file that mixes breaks asks before its first save unifies them", () =>
    withCode(
      { files: { ...HOME_FILES, "Projects/app/classic.txt": "one\rtwo\r", "Projects/app/mixed.txt": "a\r\nb\nc\r\n" } },
      async (s) => {
        const { page } = s;
        const questions: string[] = [];
        page.on("dialog", (dialog) => void questions.push(dialog.message()));
        await open(page, "classic.txt", "one");
        await typeAtEnd(page, "three");
        await page.keyboard.press("Control+s");
        await until(async () => (await s.file("Projects/app/classic.txt")) !== "one\rtwo\r", "the save");
        expect(await s.file("Projects/app/classic.txt")).toBe("one\rtwo\rthree");
        expect(questions).toEqual([]);
        page.removeAllListeners("dialog");

        await open(page, "mixed.txt", "a");
        await typeAtEnd(page, "d");
        let question = answerDialog(page, false);
        await page.locator(".vantel-code-save").click();
        expect(await question).toBe("mixed.txt mixes line ends. Saving will make every line end CRLF. Save?");
        expect(await s.file("Projects/app/mixed.txt")).toBe("a\r\nb\nc\r\n");
        expect(await headerStates(page)).toEqual(["Unsaved"]);
        question = answerDialog(page, true);
        await page.locator(".vantel-code-save").click();
        await question;
        await until(async () => (await s.file("Projects/app/mixed.txt")) === "a\r\nb\r\nc\r\nd", "the unified save");
        // Once unified, later saves have nothing to ask.
        page.on("dialog", (dialog) => void questions.push(dialog.message()));
        await typeAtEnd(page, "!");
        await page.locator(".vantel-code-save").click();
        await until(async () => (await s.file("Projects/app/mixed.txt")) === "a\r\nb\r\nc\r\nd!", "a quiet save");
        expect(questions).toEqual([]);
      },
    ));

  test("a file with a NUL character opens as the read-failure placeholder and cannot be saved", () =>
    withCode({}, async (s) => {
      const { page } = s;
      const name = "blob.bin";
      await open(page, name, `[Could not read Projects/app/${name}]`);
      expect(await headerStates(page)).toEqual(["Save failed"]);
      expect(await page.locator(".vantel-code-state-error").getAttribute("title")).toBe(
        "Could not read blob.bin: holds a NUL character",
      );
      await page.locator(".vantel-code-editor .cm-content").click();
      await page.keyboard.type("edit");
      await page.keyboard.press("Control+s");
      expect(await editorText(page)).toBe(`[Could not read Projects/app/${name}]`);
      expect(await s.callsTo("shell.fs.write_text_file")).toEqual([]);
    }));

  test("a file larger than 5 MiB is not even read", () =>
    withCode({ files: { ...HOME_FILES, "Projects/app/huge.log": "y".repeat(5 * 1024 * 1024 + 1) } }, async (s) => {
      const { page } = s;
      await open(page, "huge.log", "[Could not read Projects/app/huge.log]");
      expect((await s.callsTo("shell.fs.read_text_file")).map((c) => (c.args as { path: string }).path)).not.toContain(
        "Projects/app/huge.log",
      );
    }));

  test("languages by case-sensitive ending", () =>
    withCode({}, async ({ page }) => {
      await open(page, "MAIN.TS", "shout");
      expect(await page.locator(".vantel-code-language").textContent()).toBe("PLAINTEXT");
      await entry(page, "..").click();
      await open(page, "tool.rs", "fn main() {}");
      expect(await page.locator(".vantel-code-language").textContent()).toBe("RUST");
    }));
});

describe("unsaved edits and other writers", () => {
  test("opening another file over unsaved edits asks; Cancel keeps everything", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await open(page, "aa.txt", "first by name");
      await typeAtEnd(page, " edited");
      let question = answerDialog(page, false);
      await entry(page, "README.md").click();
      expect(await question).toBe("Discard unsaved changes to aa.txt?");
      expect(await editorText(page)).toBe("first by name\n edited");
      expect(await headerStates(page)).toContain("Unsaved");
      question = answerDialog(page, true);
      await entry(page, "README.md").click();
      expect(await question).toBe("Discard unsaved changes to aa.txt?");
      await until(async () => (await editorText(page)).startsWith("# App"), "README.md");
      expect(await s.file("Projects/app/aa.txt")).toBe("first by name\n");
    }));

  test("closing the panel with unsaved edits asks the same; Cancel keeps the panel", () =>
    withCode({}, async ({ page }) => {
      await open(page, "aa.txt", "first by name");
      await typeAtEnd(page, " edited");
      let question = answerDialog(page, false);
      await page.locator('.vantel-panel[data-panel-type="code"] .vantel-panel-close').click();
      expect(await question).toBe("Discard unsaved changes to aa.txt?");
      expect(await page.locator(".vantel-code-wrap").count()).toBe(1);
      question = answerDialog(page, true);
      await page.locator('.vantel-panel[data-panel-type="code"] .vantel-panel-close').click();
      await question;
      await page.waitForSelector(".vantel-code-wrap", { state: "detached" });
    }));

  test("closing the window with unsaved edits asks, naming the file; Cancel keeps the window and the edits", () =>
    withCode({}, async ({ page }) => {
      const mayClose = () =>
        page.evaluate(() => (window as unknown as { __VANTEL_MAY_CLOSE__: () => boolean }).__VANTEL_MAY_CLOSE__());
      const questions: string[] = [];
      const record = (dialog: Dialog) => void questions.push(dialog.message());
      page.on("dialog", record);
      await until(async () => (await entryNames(page)).length > 1, "the listing");
      expect(await mayClose()).toBe(true);
      await open(page, "aa.txt", "first by name");
      expect(await mayClose()).toBe(true);
      expect(questions).toEqual([]);
      page.off("dialog", record);

      await typeAtEnd(page, " edited");
      await until(async () => (await headerStates(page)).includes("Unsaved"), "Unsaved");
      let question = answerDialog(page, false);
      const kept = mayClose();
      expect(await question).toBe("Discard unsaved changes to aa.txt?");
      expect(await kept).toBe(false);
      expect(await editorText(page)).toBe("first by name\n edited");
      expect(await headerStates(page)).toEqual(["Unsaved"]);
      question = answerDialog(page, true);
      const closing = mayClose();
      await question;
      expect(await closing).toBe(true);
    }));

  test("a file changed on disk since it was read is overwritten only when the operator says so", () =>
    withCode({}, async (s) => {
      const { page } = s;
      await open(page, "aa.txt", "first by name");
      await typeAtEnd(page, " mine");
      await s.setFile("Projects/app/aa.txt", "theirs\n");
      let question = answerDialog(page, false);
      await page.locator(".vantel-code-save").click();
      expect(await question).toBe("aa.txt changed on disk. Overwrite?");
      await until(async () => !(await page.locator(".vantel-code-save").isDisabled()), "the save button back");
      expect(await s.file("Projects/app/aa.txt")).toBe("theirs\n");
      expect(await headerStates(page)).toEqual(["Unsaved"]);
      question = answerDialog(page, true);
      await page.locator(".vantel-code-save").click();
      await question;
      await until(async () => (await s.file("Projects/app/aa.txt")) === "first by name\n mine", "the overwrite");
      // What was written is now what the panel compares with: no question the next time.
      await typeAtEnd(page, "!");
      await page.locator(".vantel-code-save").click();
      await until(async () => (await s.file("Projects/app/aa.txt")) === "first by name\n mine!", "a quiet save");
    }));
});

test("Attach to chat sends 65,536 characters of a 70,000-character file with the truncation note", () =>
  withCode({}, async (s) => {
    const { page } = s;
    await open(page, "big.ts", "xxxx");
    await page.locator(".vantel-code-attach").click();
    await until(async () => (await toastTexts(page)).includes("Attached big.ts to chat"), "the toast");
    expect(await page.locator(".vantel-rail-btn-active").getAttribute("data-tab")).toBe("conversation");
    const chip = page.locator('.vantel-chip[data-kind="file"]');
    expect(await chip.getAttribute("title")).toBe("Projects/app/big.ts");
    await page.locator(".vantel-composer-input").fill("look at this");
    await page.locator(".vantel-composer-input").press("Enter");
    await until(async () => (await s.callsTo("ostrel_chat")).length === 1, "the send");
    const content = ((await s.callsTo("ostrel_chat"))[0].args as { messages: { content: string }[] }).messages.at(-1)!.content;
    expect(content).toContain(`${"x".repeat(65_536)}\n\n… <truncated: 4464 more bytes>`);
    expect(content).not.toContain("x".repeat(65_537));
  }));

test("a remounted body finds its open file, its unsaved edits and what was saved, kept for its panel", () =>
  withCode({ expectedProblem: /panel code-1 failed|staged fault/ }, async (s) => {
    const { page } = s;
    await open(page, "aa.txt", "first by name");
    await typeAtEnd(page, " edited");
    await until(async () => (await headerStates(page)).includes("Unsaved"), "Unsaved");
    // A fault in the body's renders stops the panel; "Reload panel" mounts the body anew.
    await page.evaluate(() => {
      const upper = String.prototype.toUpperCase;
      (window as unknown as { __mend: () => void }).__mend = () => (String.prototype.toUpperCase = upper);
      String.prototype.toUpperCase = function (this: string) {
        if (String(this) === "plaintext") throw new Error("staged fault");
        return upper.call(this);
      };
    });
    await typeAtEnd(page, "!");
    await page.waitForSelector(".vantel-panel-fault", { timeout: 5000 });
    expect(await page.locator(".vantel-code-wrap").count()).toBe(0);
    await page.evaluate(() => (window as unknown as { __mend: () => void }).__mend());
    await page.getByRole("button", { name: "Reload panel" }).click();
    await page.waitForSelector(".vantel-code-wrap");
    await until(async () => (await editorText(page)) === "first by name\n edited!", "the edits back");
    expect(await page.locator(".vantel-code-entry-open").textContent()).toBe("◊aa.txt");
    expect(await page.locator(".vantel-code-file-path").textContent()).toBe("Projects/app/aa.txt");
    // The saved text came back too: still dirty against it, and typing it back makes the file clean.
    expect(await headerStates(page)).toEqual(["Unsaved"]);
    await page.locator(".vantel-code-editor .cm-content").click();
    await page.keyboard.press("Control+End");
    for (let i = 0; i < " edited!".length; i++) await page.keyboard.press("Backspace");
    await until(async () => (await headerStates(page)).length === 0, "clean again");
    await typeAtEnd(page, " saved");
    await page.locator(".vantel-code-save").click();
    await until(async () => (await s.file("Projects/app/aa.txt")) === "first by name\n saved", "the save");
    expect((await s.callsTo("shell.fs.read_text_file")).filter((c) => (c.args as { path: string }).path === "Projects/app/aa.txt")).toHaveLength(2);
  }));

test("the empty state wraps inside a narrow panel instead of running out of it", () =>
  withCode({ codeRoot: ".", beside: ["ai", "terminal"], viewport: { width: 1200, height: 700 } }, async ({ page }) => {
    await page.waitForSelector(".vantel-code-empty");
    const box = await page.evaluate(() => {
      const main = document.querySelector(".vantel-code-main")!.getBoundingClientRect();
      const texts = [...document.querySelectorAll(".vantel-code-empty p")].map((p) => {
        const r = p.getBoundingClientRect();
        return { left: r.left, right: r.right, scroll: p.scrollWidth, client: p.clientWidth };
      });
      const panel = document.querySelector(".vantel-panel[data-panel-type='code']")!.getBoundingClientRect().width;
      return { main: { left: main.left, right: main.right, width: main.width }, panel, texts };
    });
    // The editor area keeps a share of a narrow panel (never narrower than its
    // minimum, beside the explorer), and the text wraps inside it.
    expect(box.panel).toBeLessThan(600);
    expect(box.main.width).toBeLessThan(box.panel * 0.75);
    expect(box.main.width).toBeGreaterThan(40);
    for (const text of box.texts) {
      expect(text.left).toBeGreaterThanOrEqual(box.main.left - 0.5);
      expect(text.right).toBeLessThanOrEqual(box.main.right + 0.5);
      expect(text.scroll).toBeLessThanOrEqual(text.client);
    }
    await shot(page, "code-empty-narrow");
  }));

describe("the explorer shown again in a narrow panel", () => {
  // The editor's columns: its text area's width over one character cell of its face.
  const layout = (page: Page) =>
    page.evaluate(() => {
      const content = document.querySelector(".cm-content");
      const probe = document.createElement("span");
      probe.textContent = "0".repeat(40);
      probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre";
      content!.appendChild(probe);
      const cell = probe.getBoundingClientRect().width / 40;
      probe.remove();
      const wrap = document.querySelector(".vantel-code-wrap")!;
      const panel = document.querySelector(".vantel-panel[data-panel-type='code']")!.getBoundingClientRect();
      const editor = document.querySelector(".vantel-code-editor")!.getBoundingClientRect();
      return {
        columns: Math.floor(content!.getBoundingClientRect().width / cell),
        explorer: document.querySelector(".vantel-code-sidebar")?.getBoundingClientRect().width ?? 0,
        panel: panel.width,
        inside: editor.right <= panel.right + 0.5 && wrap.scrollWidth <= wrap.clientWidth + 1,
      };
    });

  test.each([
    ["beside a terminal at 1200 x 800", ["terminal"], { width: 1200, height: 800 }],
    ["beside a conversation and a terminal at 1200 x 700", ["ai", "terminal"], { width: 1200, height: 700 }],
    ["beside a conversation at 900 x 700", ["ai"], { width: 900, height: 700 }],
  ] as const)("%s: it lies over an editor that keeps at least 40 columns, wide enough to use", (_name, beside, viewport) =>
    withCode({ beside: [...beside], viewport }, async ({ page }) => {
      await page.waitForSelector(".vantel-code-sidebar");
      await open(page, "aa.txt", "first by name");
      await expect.poll(async () => (await layout(page)).explorer).toBe(0);
      const folded = await layout(page);
      expect(folded.columns).toBeGreaterThanOrEqual(40);
      await page.click(".vantel-code-explorer-toggle");
      await page.waitForSelector(".vantel-code-sidebar");
      const shown = await layout(page);
      expect(shown.columns).toBeGreaterThanOrEqual(40);
      expect(shown.inside).toBe(true);
      expect(shown.explorer).toBeGreaterThanOrEqual(Math.min(260, shown.panel - 100));
      await shot(page, `code-explorer-shown-${viewport.width}-${beside.length}`);
      // The toggle stays in reach and hides it again.
      await page.click(".vantel-code-explorer-toggle");
      await expect.poll(async () => (await layout(page)).explorer).toBe(0);
      await page.click(".vantel-code-explorer-toggle");
      await page.waitForSelector(".vantel-code-sidebar");
      // Picking a file from it folds it away again.
      await open(page, "windows.txt", "one");
      await expect.poll(async () => (await layout(page)).explorer).toBe(0);
    }),
  );
});
