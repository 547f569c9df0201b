import { describe, expect, it } from "vitest";
import { SHORTCUT_GROUPS } from "./ShortcutHelp";

describe("the shortcut help's groups", () => {
  it("show every binding with its caps, those of the shell's actions taken from the action table", () => {
    const rows = SHORTCUT_GROUPS.map((group) => [group.title, group.bindings.map((b) => `${b.label}=${b.keys.join(" ")}`)]);
    expect(rows).toEqual([
      ["Global", ["Open command palette=⌘ K", "Show this shortcut help=⌘ /", "Jump to nth tab in the rail=⌘ 1..0"]],
      [
        "Workspace",
        ["Close focused panel=⌘ W", "Duplicate focused panel=⌘ \\", "Split focused panel into new row below=⌘ D"],
      ],
      [
        "Conversation",
        [
          "New conversation=⌘ N",
          "Copy active conversation as markdown=⌘ E",
          "Pin/unpin active conversation=⌘ ⇧ P",
          "Previous conversation=⌘ [",
          "Next conversation=⌘ ]",
          "Send message=↵",
          "New line in message=⇧ ↵",
          "Stop running chat=⌘ .",
          "Previous prompt in history=↑",
          "Next prompt in history=↓",
        ],
      ],
      ["Palette + dialogs", ["Move selection=↑ ↓", "Run selected command=↵", "Close modal=Esc"]],
    ]);
  });
});
