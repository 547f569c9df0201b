// The editor's syntax support for each language of the file table.
import { css } from "@codemirror/lang-css";
import { go } from "@codemirror/lang-go";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { markdown } from "@codemirror/lang-markdown";
import { python } from "@codemirror/lang-python";
import { rust } from "@codemirror/lang-rust";
import { yaml } from "@codemirror/lang-yaml";
import type { Extension } from "@codemirror/state";
import type { Language } from "./files";

export function languageSupport(language: Language, name: string): Extension {
  switch (language) {
    case "typescript":
      return javascript({ typescript: true, jsx: name.endsWith(".tsx") });
    case "javascript":
      return javascript({ jsx: true });
    case "python":
      return python();
    case "rust":
      return rust();
    case "go":
      return go();
    case "json":
      return json();
    case "css":
      return css();
    case "markdown":
      return markdown();
    case "yaml":
      return yaml();
    case "plaintext":
      return [];
  }
}
