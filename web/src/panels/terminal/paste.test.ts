import { describe, expect, test } from "vitest";
import { cleanPaste } from "./paste";

describe("cleanPaste", () => {
  test.each([
    { name: "plain text is untouched", text: "ls -la ~/Projects", sent: "ls -la ~/Projects" },
    { name: "non-ASCII text is untouched", text: "naïve — 日本語 🙂", sent: "naïve — 日本語 🙂" },
    { name: "tab stays", text: "a\tb", sent: "a\tb" },
    { name: "line feeds become carriage returns", text: "one\ntwo\n", sent: "one\rtwo\r" },
    { name: "CR LF becomes one carriage return", text: "one\r\ntwo\r\n", sent: "one\rtwo\r" },
    { name: "a lone carriage return stays", text: "one\rtwo", sent: "one\rtwo" },
    {
      name: "the end marker and what it would run are inert",
      text: "harmless \x1b[201~\x15 echo INJECTED > ~/injected.txt\r",
      sent: "harmless  echo INJECTED > ~/injected.txt\r",
    },
    { name: "the start marker goes", text: "\x1b[200~text\x1b[201~", sent: "text" },
    { name: "8-bit markers go", text: "a\x9b201~b\x9b200~c", sent: "abc" },
    { name: "a marker split by a control does not survive", text: "\x1b[20\x071~x", sent: "[201~x" },
    { name: "escape sequences lose their escape", text: "\x1b[31mred\x1b[0m", sent: "[31mred[0m" },
    { name: "BEL, NUL, backspace and the C0 keys go", text: "a\x07b\x00c\x08d\x03e\x04f\x1ag\x1ch", sent: "abcdefgh" },
    { name: "vertical tab and form feed go", text: "a\x0bb\x0cc", sent: "abc" },
    { name: "DEL goes", text: "ab\x7fc", sent: "abc" },
    { name: "C1 controls go", text: "a\x84b\x85c\x90d\x9be\x9cf\x9dg", sent: "abcdefg" },
    { name: "nothing but controls sends nothing", text: "\x1b\x07\x9b", sent: "" },
  ])("$name", ({ text, sent }) => {
    expect(cleanPaste(text)).toBe(sent);
  });
});
