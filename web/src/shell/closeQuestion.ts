// Before the main window closes (its own title bar, the window manager, or
// quitting), the program asks the page: with unsaved edits in any Code panel
// the operator is asked first, in the same words as when a panel closes.
import { dialogs } from "../chat/ConversationView";
import { shellApi } from "../ipc/shell";
import { unsavedFiles } from "../stores/panels";

const names = new Intl.ListFormat("en", { style: "long", type: "conjunction" });

/** The question for these files, or null when nothing would be lost. */
export function closeQuestionFor(files: readonly string[]): string | null {
  return files.length === 0 ? null : `Discard unsaved changes to ${names.format(files)}?`;
}

/** Whether the window may close now: true unless the operator keeps unsaved edits. */
export function mayCloseWindow(): boolean {
  const question = closeQuestionFor(unsavedFiles());
  return question === null || dialogs.confirm(question);
}

/** Answers the program's close requests while the page lives. */
export const answerWindowClose = () => shellApi.answerCloseRequests(mayCloseWindow);
