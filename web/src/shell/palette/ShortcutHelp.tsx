// The reference dialog of the keyboard shortcuts. Its groups are a table of
// their own: they also name the composer's keys and the dialogs' keys, which
// are not shell actions.
import { Eyebrow } from "../../ui/Eyebrow";
import { Modal } from "../../ui/Modal";
import { useShortcutHelpStore } from "./dialogStores";
import "./palette.css";

export interface ShortcutBinding {
  keys: readonly string[];
  label: string;
}

export interface ShortcutGroup {
  title: string;
  bindings: readonly ShortcutBinding[];
}

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    title: "Global",
    bindings: [
      { keys: ["⌘", "K"], label: "Open command palette" },
      { keys: ["⌘", "/"], label: "Show this shortcut help" },
      { keys: ["⌘", "1..0"], label: "Jump to nth tab in the rail" },
    ],
  },
  {
    title: "Workspace",
    bindings: [
      { keys: ["⌘", "W"], label: "Close focused panel" },
      { keys: ["⌘", "\\"], label: "Duplicate focused panel" },
      { keys: ["⌘", "D"], label: "Split focused panel into new row below" },
    ],
  },
  {
    title: "Conversation",
    bindings: [
      { keys: ["⌘", "N"], label: "New conversation" },
      { keys: ["⌘", "E"], label: "Copy active conversation as markdown" },
      { keys: ["⌘", "⇧", "P"], label: "Pin/unpin active conversation" },
      { keys: ["⌘", "["], label: "Previous conversation" },
      { keys: ["⌘", "]"], label: "Next conversation" },
      { keys: ["↵"], label: "Send message" },
      { keys: ["⇧", "↵"], label: "New line in message" },
      { keys: ["⌘", "."], label: "Stop running chat" },
      { keys: ["↑"], label: "Previous prompt in history" },
      { keys: ["↓"], label: "Next prompt in history" },
    ],
  },
  {
    title: "Palette + dialogs",
    bindings: [
      { keys: ["↑", "↓"], label: "Move selection" },
      { keys: ["↵"], label: "Run selected command" },
      { keys: ["Esc"], label: "Close modal" },
    ],
  },
];

const Cap = ({ children }: { children: string; key?: number }) => <kbd className="vantel-keycap">{children}</kbd>;

export function ShortcutHelp() {
  const open = useShortcutHelpStore((state) => state.open);
  const set = useShortcutHelpStore((state) => state.set);
  return (
    <Modal open={open} onClose={() => set(false)} width={560} label="Keyboard shortcuts">
      <div className="vantel-help-head">
        <Eyebrow static>Reference · Shortcuts</Eyebrow>
        <h2 className="vantel-help-title">Keyboard shortcuts</h2>
      </div>
      <div className="vantel-help-body">
        {SHORTCUT_GROUPS.map((group) => (
          <section key={group.title} className="vantel-help-group" aria-label={group.title}>
            <h3 className="vantel-help-group-title">{group.title}</h3>
            {group.bindings.map((binding) => (
              <div key={`${binding.label}:${binding.keys.join("")}`} className="vantel-help-row">
                <span>{binding.label}</span>
                <span className="vantel-help-keys">
                  {binding.keys.map((key, i) => (
                    <Cap key={i}>{key}</Cap>
                  ))}
                </span>
              </div>
            ))}
          </section>
        ))}
      </div>
      <div className="vantel-help-footer">
        Press <Cap>Esc</Cap> to close, <Cap>⌘</Cap>
        <Cap>K</Cap> for the command palette.
      </div>
    </Modal>
  );
}
