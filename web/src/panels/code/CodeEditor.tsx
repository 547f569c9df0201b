// The code editor of the Code panel: CodeMirror, bundled with the page, set up
// as the panel asks (dark theme, 13 px monospace, line numbers, the current
// line marked in gutter and text, coloured bracket pairs, no scrolling past
// the last line). The panel owns the text; the editor reports every change.
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, syntaxHighlighting, defaultHighlightStyle } from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension, type Text } from "@codemirror/state";
import { oneDark } from "@codemirror/theme-one-dark";
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
} from "@codemirror/view";
import { useEffect, useRef } from "react";
import { bracketColours } from "./brackets";
import type { Language } from "./files";
import { languageSupport } from "./languages";
import { typedAtSelection } from "./typing";

const settings = EditorView.theme(
  {
    "&": { height: "100%", fontSize: "13px" },
    ".cm-scroller": { fontFamily: 'ui-monospace, "SF Mono", monospace', lineHeight: "1.5" },
    ".cm-content": { paddingTop: "12px" },
  },
  { dark: true },
);

const baseExtensions: Extension = [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightActiveLine(),
  highlightSpecialChars(),
  foldGutter(),
  drawSelection(),
  history(),
  indentOnInput(),
  bracketMatching(),
  bracketColours,
  highlightSelectionMatches(),
  syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
  keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, ...foldKeymap, indentWithTab]),
  typedAtSelection,
  oneDark,
  settings,
];

export interface CodeEditorProps {
  /** Changes whenever another file (or the same one, read again) is put into the editor. */
  documentKey: string;
  doc: Text;
  language: Language;
  name: string;
  readOnly: boolean;
  onChange(doc: Text): void;
}

export function CodeEditor({ documentKey, doc, language, name, readOnly, onChange }: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const report = useRef(onChange);
  report.current = onChange;

  const stateFor = (text: Text) =>
    EditorState.create({
      doc: text,
      extensions: [
        baseExtensions,
        languageSupport(language, name),
        EditorState.readOnly.of(readOnly),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) report.current(update.state.doc);
        }),
      ],
    });

  useEffect(() => {
    if (!host.current) return;
    const editor = new EditorView({ state: stateFor(doc), parent: host.current });
    view.current = editor;
    return () => {
      view.current = null;
      editor.destroy();
    };
    // The editor is made once per mount; later documents arrive through setState below.
  }, []);

  const shown = useRef(documentKey);
  useEffect(() => {
    const editor = view.current;
    if (!editor || shown.current === documentKey) return;
    shown.current = documentKey;
    editor.setState(stateFor(doc));
    // Only a new document replaces the editor's state; the text of the same
    // document comes from the editor itself.
  }, [documentKey]);

  return <div className="vantel-code-editor" ref={host} data-language={language} />;
}
