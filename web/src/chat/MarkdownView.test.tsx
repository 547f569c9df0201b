import { renderToStaticMarkup } from "react-dom/server";
import { beforeAll, describe, expect, test, vi } from "vitest";
import { codeLanguage, MarkdownView, markdownRenderer, plainParagraphs } from "./MarkdownView";

// Loading the renderer imports the whole Markdown and highlighting stack,
// which on a busy machine can take longer than a test's usual limit.
const LOADS_RENDERER_MS = 30_000;

const html = (content: string) => renderToStaticMarkup(<MarkdownView content={content} />);

describe("before the Markdown chunk has loaded", () => {
  test("the text shows whole as plain paragraphs, markup as typed, then as Markdown once loaded", async () => {
    // A fresh copy of the module, whose renderer nothing has loaded yet.
    vi.resetModules();
    const fresh = await import("./MarkdownView");
    const text = "# Title\n\nuse `npm ci`\nand **go**\n\n<b>x</b>";
    const before = renderToStaticMarkup(<fresh.MarkdownView content={text} />);
    expect(before).toBe(
      '<div class="vantel-md vantel-md-plain"><p># Title</p><p>use `npm ci`\nand **go**</p><p>&lt;b&gt;x&lt;/b&gt;</p></div>',
    );
    await fresh.markdownRenderer.load();
    const after = renderToStaticMarkup(<fresh.MarkdownView content={text} />);
    expect(after).toContain("<h1>Title</h1>");
    expect(after).toContain('<code class="vantel-md-inline-code">npm ci</code>');
    expect(after).not.toContain("vantel-md-plain");
  }, LOADS_RENDERER_MS);

  test.each<[string, string[]]>([
    ["one line", ["one line"]],
    ["a\nb", ["a\nb"]],
    ["a\n\nb\n \n\nc", ["a", "b", "c"]],
    ["\n\n", []],
  ])("plain paragraphs of %j", (content, paragraphs) => {
    expect(plainParagraphs(content)).toEqual(paragraphs);
  });
});

describe("Markdown rendering", () => {
  beforeAll(() => markdownRenderer.load(), LOADS_RENDERER_MS);

  test.each<[string, string, string[], string[]]>([
    ["inline code", "use `npm ci`", ['<code class="vantel-md-inline-code">npm ci</code>'], []],
    ["raw HTML shown as text", "<b>bold</b> <script>alert(1)</script>", ["&lt;b&gt;bold&lt;/b&gt;", "&lt;script&gt;"], ["<b>", "<script>"]],
    ["links open outside", "[site](https://example.org)", ['<a href="https://example.org" target="_blank" rel="noopener noreferrer">site</a>'], []],
    ["an address of another scheme is emptied", "[x](javascript:alert(1))", ['<a href="" target="_blank"'], ["javascript:"]],
    ["tables, task lists, strikethrough", "| a |\n|---|\n| 1 |\n\n- [x] done\n\n~~old~~", ["<table>", 'type="checkbox"', "<del>old</del>"], []],
    ["a named language is highlighted in a code block", "```python\ndef f():\n    return 1\n```", ['<span class="vantel-codeblock-lang">python</span>', "hljs-keyword"], []],
    ["an unknown language keeps its name and stays plain", "```zorblang\nfoo bar\n```", ['<span class="vantel-codeblock-lang">zorblang</span>', "foo bar"], ["hljs-"]],
  ])("%s", (_label, content, present, absent) => {
    const out = html(content);
    for (const part of present) expect(out).toContain(part);
    for (const part of absent) expect(out).not.toContain(part);
  });

  test("a block without a language shows the detected one, or text", () => {
    const detected = html("```\n#include <stdio.h>\nint main(void) { printf(\"hi\"); return 0; }\n```");
    expect(detected).toMatch(/<span class="vantel-codeblock-lang">(c|cpp|arduino)<\/span>/);
    expect(html("```\nhello\n```")).toMatch(/<span class="vantel-codeblock-lang">[a-z0-9_-]+<\/span>/);
  });

  test.each([
    ["hljs language-ts", "ts"],
    ["language-objective-c hljs", "objective-c"],
    ["hljs", null],
  ])("language of class %j", (className, language) => {
    expect(codeLanguage(className)).toBe(language);
  });
});
