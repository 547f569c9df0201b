// The Terminal panel: the program's one login shell in a terminal emulator,
// with a toolbar that shows the session's state and snips its last lines into
// the next chat message. Loaded on first use, in a chunk of its own.
import { useEffect, useRef, useState } from "react";
import { makeAttachmentId, useChatContextStore, type TerminalAttachment } from "../../stores/chatContext";
import { focusComposer } from "../../chat/composerFocus";
import { useTabsStore } from "../../stores/tabs";
import { toast } from "../../ui/toastStore";
import type { PanelBodyProps } from "../types";
import { SNIP_LINES } from "./snip";
import { startTerminal, type TerminalSession } from "./terminalSession";
import "./terminal.css";

export function snipAttachment(lines: string[], now = Date.now()): TerminalAttachment {
  return {
    kind: "terminal",
    id: makeAttachmentId("term", now),
    display: `terminal · last ${lines.length}`,
    content: lines.join("\n"),
    lines: lines.length,
    capturedAt: now,
  };
}

export default function TerminalTab(_props: PanelBodyProps) {
  const screen = useRef<HTMLDivElement>(null);
  const session = useRef<TerminalSession | null>(null);
  const [status, setStatus] = useState("starting");

  useEffect(() => {
    const host = screen.current;
    if (!host) return;
    const started = startTerminal(host, setStatus);
    session.current = started;
    return () => {
      session.current = null;
      started.dispose();
    };
  }, []);

  const snip = () => {
    const current = session.current;
    if (!current) {
      toast.error("Terminal not ready");
      return;
    }
    void current.snip().then((lines) => {
      if (lines.length === 0) {
        toast.info("Terminal buffer is empty");
        return;
      }
      useChatContextStore.getState().add(snipAttachment(lines));
      useTabsStore.getState().setActive("conversation");
      focusComposer();
      toast.success(`Snipped ${lines.length} lines to chat`);
    });
  };

  return (
    <div className="vantel-tab vantel-terminal-wrap">
      <div className="vantel-terminal-toolbar">
        <span className="vantel-terminal-label">Terminal</span>
        <span className="vantel-terminal-status" data-status={status.split(" ")[0]}>
          {status}
        </span>
        <button
          type="button"
          className="vantel-terminal-snip"
          title={`Capture the last ${SNIP_LINES} lines as chat context`}
          onClick={snip}
        >
          Snip to chat
        </button>
      </div>
      <div className="vantel-terminal">
        <div className="vantel-terminal-screen" ref={screen} />
      </div>
    </div>
  );
}
