// The reference dialog of the keyboard shortcuts. Its groups are a table of
// their own: they word some labels their own way and also name the composer's
// keys and the dialogs' keys, which are not shell actions. The shell's actions
// are named by id and resolve through the action table, so a key is written
// once and an id that names no action throws.
import { Eyebrow } from "../../ui/Eyebrow";
import { Modal } from "../../ui/Modal";
import { keyCaps, keyLabel, onApple } from "../../ui/keyLabel";
import { actionById, hintOf } from "../actions";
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

/** The key of the action `id` as caps: "Ctrl+Shift+P" shows as Ctrl, Shift and P. */
const capsOf = (id: string): readonly string[] => keyCaps(hintOf(id));

/** The binding of the action `id`, with the action's own label. */
const bindingOf = (id: string): ShortcutBinding => ({ keys: capsOf(id), label: actionById(id).label });

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    title: "Global",
    bindings: [
      bindingOf("palette:toggle"),
      { keys: capsOf("help:shortcuts"), label: "Show this shortcut help" },
      { keys: keyCaps(keyLabel("1..0")), label: "Jump to nth tab in the rail" },
    ],
  },
  {
    title: "Workspace",
    bindings: [
      bindingOf("panel:close"),
      bindingOf("panel:duplicate"),
      bindingOf("panel:split-down"),
    ],
  },
  {
    title: "Conversation",
    bindings: [
      bindingOf("conv:new"),
      bindingOf("conv:copy-markdown"),
      bindingOf("conv:pin"),
      bindingOf("conv:previous"),
      bindingOf("conv:next"),
      bindingOf("list:show"),
      { keys: ["↵"], label: "Send message" },
      { keys: ["⇧", "↵"], label: "New line in message" },
      bindingOf("chat:stop"),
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

const Cap = ({ children }: { children: string; key?: number | string }) => <kbd className="vantel-keycap">{children}</kbd>;

const Caps = ({ label }: { label: string }) => (
  <>
    {keyCaps(label).map((cap, i) => (
      <Cap key={i}>{cap}</Cap>
    ))}
  </>
);

/**
 * With Control, the terminal's plain presses are the shell's and the
 * shortcuts take their Shift form there (see keyMap); on a Mac, Command acts
 * in the terminal as anywhere, and nothing needs saying.
 */
function TerminalNote() {
  if (onApple()) return null;
  return (
    <p className="vantel-help-note">
      In the terminal, Ctrl keys go to the shell: add Shift for these shortcuts, as in <Caps label={keyLabel("K", true)} />.{" "}
      <Caps label={keyLabel("C", true)} /> and <Caps label={keyLabel("V", true)} /> copy and paste there.
    </p>
  );
}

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
      <TerminalNote />
      <div className="vantel-help-footer">
        Press <Cap>Esc</Cap> to close,{" "}
        {keyCaps(hintOf("palette:toggle")).map((cap) => (
          <Cap key={cap}>{cap}</Cap>
        ))}{" "}
        for the command palette.
      </div>
    </Modal>
  );
}
