// The Browser panel never shows a page itself: it keeps an address history
// and the bookmarks bar, and hands every address to the program's one
// standalone browser window ("vantel-browser"), which has no way into the
// program. Each panel keeps its own history; all of them drive that window.
import { useCallback, useEffect, useRef, useState, type FormEvent, type ReactElement } from "react";
import { copyText } from "../../chat/clipboard";
import { errorText } from "../../ipc/errors";
import { shellApi } from "../../ipc/shell";
import { workspaceApi } from "../../ipc/workspace";
import { hostOf } from "../../stores/address";
import { useBookmarksStore } from "../../stores/bookmarks";
import { makeAttachmentId, useChatContextStore } from "../../stores/chatContext";
import { usePanelsStore } from "../../stores/panels";
import { useTabsStore } from "../../stores/tabs";
import { Eyebrow } from "../../ui/Eyebrow";
import {
  IconBack, IconBolt, IconBookmark, IconExternal, IconForward, IconRefresh, IconWindow, type IconProps,
} from "../../ui/icons";
import { toast } from "../../ui/toastStore";
import { deferred } from "../deferred";
import type { PanelBodyProps } from "../types";
import { BookmarksBar } from "./BookmarksBar";
import {
  back, canGoBack, canGoForward, currentAddress, forward, initialAddress, navigate, startHistory, type BrowserHistory,
} from "./history";
import "./browser.css";

export const BROWSER_WINDOW = "vantel-browser";

export type HandoffState = "idle" | "opening" | "opened" | "failed";

const HANDOFF_LINES: Record<HandoffState, string> = {
  idle: "Preparing window handoff…",
  opening: "Opening a standalone Vantel window now…",
  opened: "Standalone window opened. Continue there, or use Open in window again.",
  failed: "Auto-handoff failed. Use the actions below.",
};

const LINK_NOTE = "Note: page contents not extracted — operator linked it for reference.";

function ToolButton({ label, icon: Icon, onClick, disabled }: {
  label: string;
  icon: (props: IconProps) => ReactElement;
  onClick(): void;
  disabled?: boolean;
}) {
  return (
    <button type="button" className="vantel-browser-tool" title={label} aria-label={label} onClick={onClick} disabled={disabled}>
      <Icon size={14} />
    </button>
  );
}

export default function BrowserTab({ payload }: PanelBodyProps) {
  const [history, setHistory] = useState<BrowserHistory>(() => startHistory(initialAddress(payload)));
  const address = currentAddress(history);
  const host = hostOf(address);
  const [text, setText] = useState(address);
  const [reloads, setReloads] = useState(0);
  const [handoff, setHandoff] = useState<HandoffState>("idle");
  // Each hand-off gets a number; an answer to an older one changes nothing.
  const latest = useRef(0);

  const handOff = useCallback((asked: boolean) => {
    const ticket = ++latest.current;
    const shown = hostOf(address);
    setHandoff("opening");
    workspaceApi.openExternalWebview(address, shown, BROWSER_WINDOW).then(
      () => {
        if (ticket !== latest.current) return;
        setHandoff("opened");
        if (asked) toast.success(`Opened ${shown} in window`);
      },
      (error) => {
        if (ticket !== latest.current) return;
        setHandoff("failed");
        toast.error(`Window failed: ${errorText(error)}`);
      },
    );
  }, [address]);

  useEffect(() => setText(address), [address]);

  // The core rule: every mount, every new current address and every Reload
  // opens the window again, without being asked.
  useEffect(() => {
    setHandoff("idle");
    const cancel = deferred(() => handOff(false));
    return () => {
      cancel();
      latest.current += 1;
    };
  }, [handOff, reloads]);

  const items = useBookmarksStore((s) => s.items);

  const go = (target: string) => setHistory((h) => navigate(h, target));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    go(text);
  };

  const bookmark = () => {
    const bookmarks = useBookmarksStore.getState();
    if (bookmarks.items.some((item) => item.url === address)) {
      toast.info("Already bookmarked");
      return;
    }
    bookmarks.add(host, address, "site");
    toast.success(`Bookmarked ${host}`);
  };

  const linkIntoChat = () => {
    useChatContextStore.getState().add({
      kind: "snippet",
      id: makeAttachmentId("snip"),
      display: `web · ${host}`,
      content: `URL: ${address}\n${LINK_NOTE}`,
    });
    const tabs = useTabsStore.getState();
    // The tab rule opens the conversation panel only when the tab changes;
    // from the conversation tab it is opened here, so the attachment shows.
    const already = tabs.active === "conversation";
    tabs.setActive("conversation");
    if (already) usePanelsStore.getState().addPanel("ai", true);
    toast.success(`Linked ${host} into chat`);
  };

  const openInSystemBrowser = () => {
    shellApi.openUrl(address).catch((error) => toast.error(`Open failed: ${errorText(error)}`));
  };

  const copyUrl = () => {
    copyText(address).then(
      () => toast.success("Copied URL"),
      (error) => toast.error(`Copy failed: ${errorText(error)}`),
    );
  };

  return (
    <div className="vantel-browser" data-handoff={handoff}>
      <div className="vantel-browser-header">
        <Eyebrow>Surface · Browser</Eyebrow>
        <span className="vantel-browser-status" title={address}>window mode · {host}</span>
      </div>
      <form className="vantel-browser-toolbar" onSubmit={submit}>
        <div className="vantel-browser-tools">
          <ToolButton label="Back" icon={IconBack} onClick={() => setHistory(back)} disabled={!canGoBack(history)} />
          <ToolButton label="Forward" icon={IconForward} onClick={() => setHistory(forward)} disabled={!canGoForward(history)} />
          <ToolButton label="Reload" icon={IconRefresh} onClick={() => setReloads((n) => n + 1)} />
        </div>
        <input
          className="vantel-browser-address"
          aria-label="Address"
          placeholder="Address or search…"
          spellCheck={false}
          autoComplete="off"
          autoCapitalize="off"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
        <div className="vantel-browser-tools">
          <ToolButton label="Bookmark this page" icon={IconBookmark} onClick={bookmark} />
          <ToolButton label="Link this page into chat context" icon={IconBolt} onClick={linkIntoChat} />
          <ToolButton label="Open in standalone window" icon={IconWindow} onClick={() => handOff(true)} />
          <ToolButton label="Open in system browser" icon={IconExternal} onClick={openInSystemBrowser} />
        </div>
      </form>
      <BookmarksBar items={items} onOpen={go} />
      <div className="vantel-browser-view">
        <section className="vantel-browser-card" aria-label="Window handoff">
          <h2 className="vantel-browser-card-title">Browsing {host} in a standalone window.</h2>
          <p className="vantel-browser-card-hint">
            Strict window mode is on: pages never load inside this panel. Browsing always happens in a real standalone
            Vantel window, which keeps outside sites away from the console.
          </p>
          <p className="vantel-browser-card-line" role="status">{HANDOFF_LINES[handoff]}</p>
          <div className="vantel-browser-card-actions">
            <button type="button" className="vantel-browser-action vantel-browser-action-primary" onClick={() => handOff(true)}>
              Open in window
            </button>
            <button type="button" className="vantel-browser-action" onClick={openInSystemBrowser}>
              Open in system browser
            </button>
            <button type="button" className="vantel-browser-action" onClick={copyUrl}>
              Copy URL
            </button>
          </div>
        </section>
      </div>
    </div>
  );
}
