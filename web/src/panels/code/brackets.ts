// Bracket pairs coloured by nesting depth. The depth of a bracket is read from
// the syntax tree (how many bracketed nodes enclose it), so only the visible
// part of a document is ever looked at, however long it is.
import { syntaxTree } from "@codemirror/language";
import { RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";

const OPENING = new Set(["(", "[", "{"]);
const BRACKETS = new Set(["(", ")", "[", "]", "{", "}"]);
const LEVELS = 3;
const marks = Array.from({ length: LEVELS }, (_, level) => Decoration.mark({ class: `vantel-bracket-${level}` }));

function depthOf(node: SyntaxNode): number {
  let depth = 0;
  for (let outer = node.parent?.parent; outer; outer = outer.parent) {
    const first = outer.firstChild;
    if (first && OPENING.has(first.name)) depth += 1;
  }
  return depth;
}

function decorate(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const tree = syntaxTree(view.state);
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter: (ref) => {
        if (!BRACKETS.has(ref.name) || ref.to - ref.from !== 1) return;
        builder.add(ref.from, ref.to, marks[depthOf(ref.node) % LEVELS]);
      },
    });
  }
  return builder.finish();
}

export const bracketColours = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = decorate(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) {
        this.decorations = decorate(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);
