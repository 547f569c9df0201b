import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, test } from "vitest";
import { codeLanguage, MarkdownView } from "./MarkdownView";

const html = (content: string) => renderToStaticMarkup(<MarkdownView content={content} />);

describe("Markdown rendering", () => {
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
