// Reading a file for the Code panel's editor on a fake bridge: what the
// file-system service's answers make of the file, and why a read fails when
// it does. The page tests open files through the whole panel; these are the
// answers a fake home folder does not give, such as a refused stat.
import { beforeEach, describe, expect, test } from "vitest";
import { FakeIpc } from "../../../tests/support/fakeIpc";
import { EDIT_LIMIT_BYTES, type ExplorerEntry } from "./files";
import { readForEditing } from "./useCodeFile";

const entry: ExplorerEntry = { name: "notes.txt", path: "Projects/notes.txt", isFolder: false };

/** A refusal of the service, as the bridge passes it on. */
const refused = (reason: string) => ({ refused: reason });
type Answer = object | string | ReturnType<typeof refused>;

let ipc: FakeIpc;
beforeEach(() => {
  ipc = new FakeIpc().install();
});

function answer(name: string, value: Answer) {
  ipc.on(name, () => {
    if (typeof value === "object" && "refused" in value) throw value.refused;
    return value;
  });
}

const reads = () => ipc.callsTo("shell.fs.read_text_file").length;

describe("a file that can be edited", () => {
  test.each<[string, Answer, boolean | undefined]>([
    ["the stat says whether the operator may write it", { isFile: true, size: 9, writable: false }, false],
    ["a refused stat leaves that unknown and reads all the same", refused("stat: no such file"), undefined],
  ])("%s", async (_label, stat, writable) => {
    answer("shell.fs.stat", stat);
    answer("shell.fs.read_text_file", "one\r\ntwo\r\n");
    const read = await readForEditing(entry, 3);
    expect(read.file).toEqual({ entry, readable: true, writable });
    expect(read.savedRaw).toBe("one\r\ntwo\r\n");
    expect(read.lineBreak).toBe("\r\n");
    expect(read.editor.toJSON()).toEqual(["one", "two", ""]);
    expect(read.editor.eq(read.saved)).toBe(true);
    expect(read.generation).toBe(3);
  });
});

describe("a file that cannot be edited", () => {
  test.each<[string, Answer, Answer, string, number]>([
    ["larger than the limit by its stat: not read", { isFile: true, size: EDIT_LIMIT_BYTES + 1 }, "x", "larger than 5 MiB", 0],
    [
      "a refused stat, then a text over the limit",
      refused("stat: no such file"),
      "y".repeat(EDIT_LIMIT_BYTES + 1),
      "larger than 5 MiB",
      1,
    ],
    [
      "a refused read gives the service's reason",
      { isFile: true, size: 9 },
      refused("failed to read file: Permission denied"),
      "failed to read file: Permission denied",
      1,
    ],
    ["a NUL character", { isFile: true, size: 3 }, "a\u0000b", "holds a NUL character", 1],
  ])("%s", async (_label, stat, text, reason, readCount) => {
    answer("shell.fs.stat", stat);
    answer("shell.fs.read_text_file", text);
    await expect(readForEditing(entry, 1)).rejects.toBe(reason);
    expect(reads()).toBe(readCount);
  });
});
