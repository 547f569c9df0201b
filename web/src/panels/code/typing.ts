// Typed text goes where the editor's cursor is. The editor draws only part of
// a very long line and stands a wide spacer for the rest; the web view then
// places its own caret (and so the text it would insert) elsewhere than the
// editor's cursor on such a line: before the spacer on a line of 20,000
// characters, after it on longer ones. The editor reads what the web view
// typed from the page and would keep it there. Each plain typed text is
// taken before the web view inserts it and put in by the editor at its own
// selection, as the editor itself does with what it reads, so the text lands
// where the cursor is drawn on lines of any length. Compositions (input
// methods, dead keys) cannot be taken and stay with the editor.
import { EditorView } from "@codemirror/view";

export const typedAtSelection = EditorView.domEventHandlers({
  beforeinput(event, view) {
    if (event.inputType !== "insertText" || !event.data || event.isComposing || view.composing) return false;
    if (view.state.readOnly) return false;
    const text = event.data;
    const { from, to } = view.state.selection.main;
    let transaction: ReturnType<typeof view.state.update> | undefined;
    const insert = () =>
      (transaction ??= view.state.update(view.state.replaceSelection(text), { userEvent: "input.type", scrollIntoView: true }));
    // Returning true keeps the web view from inserting the text itself.
    if (!view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) view.dispatch(insert());
    return true;
  },
});
