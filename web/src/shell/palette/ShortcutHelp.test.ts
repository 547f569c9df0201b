import { describe, expect, it } from "vitest";
import { SHORTCUT_GROUPS } from "./ShortcutHelp";

describe("the shortcut help's groups", () => {
  it("show every binding with its caps, those of the shell's actions taken from the action table", () => {
    const rows = SHORTCUT_GROUPS.map((group) => [group.title, group.bindings.map((b) => `${b.label}=${b.keys.join(" ")}`)]);
    expect(rows).toEqual([
      ["Global", ["Open command palette=Ctrl K", "Show this shortcut help=Ctrl /", "Jump to nth tab in the rail=Ctrl 1..0"]],
      [
        "Workspace",
        ["Close focused panel=Ctrl W", "Duplicate focused panel=Ctrl \\", "Split focused panel into new row below=Ctrl D"],
      ],
      [
        "Conversation",
        [
          "New conversation=Ctrl N",
          "Copy active conversation as markdown=Ctrl E",
          "Pin/unpin active conversation=Ctrl Shift P",
          "Previous conversation=Ctrl [",
          "Next conversation=Ctrl ]",
          "Show conversation list=Ctrl B",
          "Send message=↵",
          "New line in message=⇧ ↵",
          "Stop running chat=Ctrl .",
          "Previous prompt in history=↑",
          "Next prompt in history=↓",
        ],
      ],
      ["Palette + dialogs", ["Move selection=↑ ↓", "Run selected command=↵", "Close modal=Esc"]],
    ]);
  });
});
