import { Text } from "@codemirror/state";
import { describe, expect, test } from "vitest";
import {
  explorerEntries,
  isDirty,
  languageOf,
  lineBreakOf,
  lineBreaksOf,
  parentOf,
  uneditable,
  unifyQuestion,
  type OpenFile,
} from "./files";
import { toDoc } from "./memory";

describe("languageOf", () => {
  test.each([
    ["App.tsx", "typescript"],
    ["main.ts", "typescript"],
    ["types.d.ts", "typescript"],
    ["index.js", "javascript"],
    ["View.jsx", "javascript"],
    ["train.py", "python"],
    ["lib.rs", "rust"],
    ["main.go", "go"],
    ["package.json", "json"],
    ["site.css", "css"],
    ["README.md", "markdown"],
    ["ci.yml", "yaml"],
    ["compose.yaml", "yaml"],
    ["MAIN.TS", "plaintext"],
    ["notes.Md", "plaintext"],
    ["Makefile", "plaintext"],
    ["archive.ts.bak", "plaintext"],
  ])("%s is %s", (name, language) => {
    expect(languageOf(name)).toBe(language);
  });
});

describe("parentOf", () => {
  test.each([
    ["Projects", "."],
    ["Projects/app/src", "Projects/app"],
    ["Projects//app/", "Projects"],
    [".", "."],
  ])("%s goes up to %s", (folder, parent) => {
    expect(parentOf(folder)).toBe(parent);
  });
});

describe("explorerEntries", () => {
  test("folders come first, each group in locale order, paths under the folder", () => {
    const listed = [
      { name: "b.txt", isDirectory: false, isFile: true },
      { name: "Zeta", isDirectory: true, isFile: false },
      { name: "a.txt", isDirectory: false, isFile: true },
      { name: "alpha", isDirectory: true, isFile: false },
      { name: "Émile.md", isDirectory: false, isFile: true },
    ];
    const entries = explorerEntries("Projects/app", listed);
    expect(entries.map((e) => e.name)).toEqual(["alpha", "Zeta", "a.txt", "b.txt", "Émile.md"]);
    expect(entries[0]).toEqual({ name: "alpha", path: "Projects/app/alpha", isFolder: true });
  });

  test("entries of the home folder are just their names", () => {
    expect(explorerEntries(".", [{ name: "Projects", isDirectory: true, isFile: false }])[0].path).toBe("Projects");
  });
});

describe("uneditable", () => {
  test.each([
    ["plain text", "hello\n", 6, null],
    ["a NUL character", "a\0b", 3, "holds a NUL character"],
    ["more than 5 MiB on disk", "", 5 * 1024 * 1024 + 1, "larger than 5 MiB"],
    ["exactly 5 MiB", "", 5 * 1024 * 1024, null],
  ])("%s", (_what, text, size, reason) => {
    expect(uneditable(text, size)).toBe(reason);
  });
});

test("a file with CRLF line breaks is written back with them", () => {
  const text = "one\r\ntwo\r\n";
  const doc = Text.of(text.split(/\r\n|\r|\n/));
  expect(doc.sliceString(0, doc.length, lineBreakOf(text))).toBe(text);
  expect(lineBreakOf("one\ntwo")).toBe("\n");
});

describe("lineBreaksOf", () => {
  test.each([
    ["no break at all", "one line", "\n", false],
    ["LF", "one\ntwo\n", "\n", false],
    ["CRLF", "one\r\ntwo\r\n", "\r\n", false],
    ["CR only", "one\rtwo\rthree", "\r", false],
    ["mostly CRLF with one LF", "a\r\nb\nc\r\n", "\r\n", true],
    ["mostly LF with one CRLF", "a\nb\r\nc\n", "\n", true],
    ["CR and LF as often: the first kind", "a\rb\nc", "\r", true],
    ["an empty file", "", "\n", false],
  ])("%s", (_what, text, style, mixed) => {
    expect(lineBreaksOf(text)).toEqual({ style, mixed });
  });

  // A file with one kind of break is written back exactly as it was read.
  test.each([
    ["LF", "one\ntwo\n"],
    ["CRLF without a last break", "one\r\ntwo"],
    ["CR only", "one\rtwo\r"],
    ["blank lines", "\r\n\r\nx\r\n"],
  ])("%s survives the editor unchanged", (_what, text) => {
    const doc = toDoc(text);
    expect(doc.sliceString(0, doc.length, lineBreaksOf(text).style)).toBe(text);
  });

  test("the question before unifying names the file and the kind kept", () => {
    expect(unifyQuestion("mixed.txt", "\r\n")).toBe("mixed.txt mixes line ends. Saving will make every line end CRLF. Save?");
    expect(unifyQuestion("old.txt", "\r")).toContain("every line end CR.");
  });
});

describe("isDirty", () => {
  const file: OpenFile = { entry: { name: "a.ts", path: "Projects/a.ts", isFolder: false }, readable: true };
  const saved = Text.of(["const a = 1;"]);
  test.each([
    ["no file open", null, Text.of(["x"]), false],
    ["the read-failure placeholder", { ...file, readable: false }, Text.of(["edited"]), false],
    ["the saved text", file, Text.of(["const a = 1;"]), false],
    ["an edit", file, Text.of(["const a = 2;"]), true],
    ["an added empty line", file, Text.of(["const a = 1;", ""]), true],
  ])("%s", (_what, open, editor, dirty) => {
    expect(isDirty(open, editor, saved)).toBe(dirty);
  });
});
