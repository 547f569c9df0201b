// Keeps every panel body mounted for as long as its panel is open. Each body
// renders through a portal into a host element of its own; the workspace
// layout only lends the host a place (a slot) and takes it back. So a body
// keeps its state while a full-page view is shown, when the layout changes
// shape, and when its panel moves to another row.
import { useEffect, useLayoutEffect, useRef } from "react";
import { createPortal } from "react-dom";
import { usePanelsStore } from "../stores/panels";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { PanelBody } from "./PanelBody";
import { panelTitle, resetChunks } from "./registry";

const hosts = new Map<string, HTMLDivElement>();
let parking: HTMLDivElement | null = null;

function hostFor(id: string): HTMLDivElement {
  let host = hosts.get(id);
  if (!host) {
    host = document.createElement("div");
    host.className = "vantel-panel-host";
    host.dataset.panelId = id;
    hosts.set(id, host);
  }
  return host;
}

function park(host: HTMLDivElement) {
  if (parking) parking.appendChild(host);
  else host.remove();
}

/** Where the layout shows a panel's body. */
export function PanelSlot({ id }: { id: string }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const slot = ref.current;
    if (!slot) return;
    const host = hostFor(id);
    slot.appendChild(host);
    return () => {
      if (host.parentNode === slot) park(host);
    };
  }, [id]);
  return <div ref={ref} className="vantel-panel-body" />;
}

function PanelFault({ type, error, reset }: { type: string; error: Error; reset: () => void }) {
  return (
    <div className="vantel-panel-fault" role="alert">
      <p className="vantel-panel-fault-title">{panelTitle(type) ?? "This"} panel stopped: {error.message}</p>
      <button
        type="button"
        className="vantel-panel-fault-retry"
        onClick={() => {
          resetChunks();
          reset();
        }}
      >
        Reload panel
      </button>
    </div>
  );
}

/** Renders every open panel's body into its host; mounted once by the workspace. */
export function PanelHostLayer() {
  const panels = usePanelsStore((s) => s.panels);

  useEffect(() => {
    const open = new Set(panels.map((p) => p.id));
    for (const [id, host] of hosts) {
      if (!open.has(id)) {
        host.remove();
        hosts.delete(id);
      }
    }
  }, [panels]);

  return (
    <div
      className="vantel-panel-parking"
      hidden
      ref={(el) => {
        parking = el;
        if (el) for (const host of hosts.values()) if (!host.parentNode) el.appendChild(host);
      }}
    >
      {panels.map((panel) =>
        createPortal(
          <ErrorBoundary
            name={`panel ${panel.id}`}
            fallback={(error, reset) => <PanelFault type={panel.type} error={error} reset={reset} />}
          >
            <PanelBody type={panel.type} panelId={panel.id} payload={panel.payload} />
          </ErrorBoundary>,
          hostFor(panel.id),
          panel.id,
        ),
      )}
    </div>
  );
}
