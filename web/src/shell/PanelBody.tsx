import { Suspense } from "react";
import { isPanelType } from "../stores/workspaceTypes";
import { PANELS } from "./registry";

export function PanelLoading({ word }: { word: string }) {
  return <div className="vantel-panel-loading">loading {word}…</div>;
}

/** The body of a panel of `type`; bodies whose code loads on first use wait in a loading line. */
export function PanelBody({ type, panelId, payload }: { type: string; panelId: string; payload?: unknown }) {
  if (!isPanelType(type)) {
    return <div className="vantel-empty-line vantel-panel-unknown">Select a panel type from the rail.</div>;
  }
  const entry = PANELS[type].body;
  if (entry.kind === "eager") {
    const Body = entry.component;
    return <Body panelId={panelId} payload={payload} />;
  }
  const Body = entry.body.get();
  return (
    <Suspense fallback={<PanelLoading word={entry.loadingWord} />}>
      <Body panelId={panelId} payload={payload} />
    </Suspense>
  );
}
