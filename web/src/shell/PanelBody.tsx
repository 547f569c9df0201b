import { lazy, Suspense, type ComponentType } from "react";
import { ConversationPanel } from "../panels/ai/ConversationPanel";
import { FarmPanel } from "../panels/farm/FarmPanel";
import type { SendChat } from "../panels/types";
import { PANEL_TYPES } from "./railTabs";

type Loader<P> = () => Promise<{ default: ComponentType<P> }>;

// A chunk that failed to load is asked for again after the panel's error
// boundary is reset, instead of staying failed for the life of the page.
function retryable<P>(load: Loader<P>) {
  let current = lazy(load);
  return {
    get: () => current,
    reset: () => {
      current = lazy(load);
    },
  };
}

const lazyBodies = {
  terminal: retryable(() => import("../panels/terminal/TerminalTab")),
  code: retryable(() => import("../panels/code/CodeTab")),
  workflow: retryable(() => import("../panels/workflow/WorkflowTab")),
  browser: retryable<{ initialUrl?: string }>(() => import("../panels/browser/BrowserTab")),
};

export function resetPanelChunks() {
  for (const body of Object.values(lazyBodies)) body.reset();
}

export function PanelLoading({ word }: { word: string }) {
  return <div className="vantel-panel-loading">loading {word}…</div>;
}

export function PanelBody({ type, payload, onSendChat }: { type: string; payload?: unknown; onSendChat: SendChat }) {
  switch (type) {
    case "ai":
      return <ConversationPanel onSendChat={onSendChat} />;
    case "farm":
      return <FarmPanel />;
    case "terminal":
    case "code":
    case "workflow":
    case "browser": {
      const Body = lazyBodies[type].get() as ComponentType<{ initialUrl?: string }>;
      const url = (payload as { url?: unknown } | undefined)?.url;
      return (
        <Suspense fallback={<PanelLoading word={PANEL_TYPES[type].loadingWord ?? type} />}>
          {type === "browser" ? <Body initialUrl={typeof url === "string" ? url : undefined} /> : <Body />}
        </Suspense>
      );
    }
    default:
      return <div className="vantel-empty-line vantel-panel-unknown">Select a panel type from the rail.</div>;
  }
}
