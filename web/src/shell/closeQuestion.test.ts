import { afterEach, describe, expect, test, vi } from "vitest";
import { dialogs } from "../chat/ConversationView";
import { addUnsavedFiles } from "../stores/panels";
import { closeQuestionFor, mayCloseWindow } from "./closeQuestion";

describe("the window's close question", () => {
  test.each([
    [[], null],
    [["a.ts"], "Discard unsaved changes to a.ts?"],
    [["a.ts", "b.md"], "Discard unsaved changes to a.ts and b.md?"],
    [["a.ts", "b.md", "c.py"], "Discard unsaved changes to a.ts, b.md, and c.py?"],
  ])("for %j", (files, question) => {
    expect(closeQuestionFor(files)).toBe(question);
  });

  const removers: (() => void)[] = [];
  afterEach(() => {
    removers.splice(0).forEach((remove) => remove());
    vi.restoreAllMocks();
  });

  test("closes without asking when nothing is unsaved", () => {
    const confirm = vi.spyOn(dialogs, "confirm");
    removers.push(addUnsavedFiles(() => []));
    expect(mayCloseWindow()).toBe(true);
    expect(confirm).not.toHaveBeenCalled();
  });

  test("asks once, naming each file once, and keeps the window on Cancel", () => {
    const confirm = vi.spyOn(dialogs, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    removers.push(addUnsavedFiles(() => ["a.ts"]));
    removers.push(addUnsavedFiles(() => ["a.ts", "notes.md"]));
    expect(mayCloseWindow()).toBe(false);
    expect(mayCloseWindow()).toBe(true);
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(confirm).toHaveBeenCalledWith("Discard unsaved changes to a.ts and notes.md?");
  });
});
