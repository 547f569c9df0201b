// The Farm panel frames the outside farm dashboard after asking the native
// side whether the service allows framing; when it does not, a card over the
// frame says why and offers the dashboard's own standalone window. When the
// service cannot be reached at all (the connection refused, a certificate
// refused, no answer within the probe's limit) the frame would stay blank, so
// a card says which host failed and why. It ships in the entry script, so it
// stays small.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { errorText } from "../../ipc/errors";
import { shellApi } from "../../ipc/shell";
import { workspaceApi } from "../../ipc/workspace";
import { useTabsStore } from "../../stores/tabs";
import { toast } from "../../ui/toastStore";
import { deferred } from "../deferred";
import type { PanelBodyProps } from "../types";
import { farmTarget, withoutQuery, type FarmTarget } from "./dashboard";
import "./farm.css";

export const FARM_WINDOW = "vantel-farm";
export const FARM_SANDBOX = "allow-scripts allow-same-origin allow-forms allow-popups";

type FarmState = "loading" | "blocked" | "failed" | "ready";

function openWindow(target: FarmTarget) {
  workspaceApi.openExternalWebview(target.address, "Tambrel Farm", FARM_WINDOW).then(
    () => toast.success("Opened Farm in window"),
    (error) => toast.error(`Window failed: ${withoutQuery(errorText(error), target.address)}`),
  );
}

function openInSystemBrowser(target: FarmTarget) {
  shellApi.openUrl(target.address).catch((error) => toast.error(`Open failed: ${withoutQuery(errorText(error), target.address)}`));
}

function NotWebCard({ base }: { base: string }) {
  return (
    <div className="vantel-farm-card" role="alert">
      <h2 className="vantel-farm-card-title">The farm base URL is not a web address.</h2>
      <p className="vantel-farm-card-hint">
        “{base}” is not an absolute http or https address, so the dashboard is not loaded. Set the farm base URL in
        Settings.
      </p>
      <div className="vantel-farm-card-actions">
        <button type="button" className="vantel-farm-action vantel-farm-action-primary" onClick={() => useTabsStore.getState().setActive("settings")}>
          Open Settings
        </button>
      </div>
    </div>
  );
}

/**
 * Whether the panel's body sits in its place in the layout. A body is first
 * rendered into a host that waits, hidden, in the workspace's parking place
 * until the layout (whose code may still be on its way) gives it a slot; a
 * frame loads its page as soon as it is in the document and again each time
 * it is moved, so the dashboard, whose address carries the token, would be
 * fetched twice. The frame is made only once the body is in its slot.
 */
function usePlaced(ref: RefObject<HTMLElement | null>): boolean {
  const [placed, setPlaced] = useState(false);
  useLayoutEffect(() => {
    if (placed) return;
    let frame = 0;
    const check = () => {
      const el = ref.current;
      if (el?.isConnected && !el.closest(".vantel-panel-parking")) setPlaced(true);
      else frame = requestAnimationFrame(check);
    };
    check();
    return () => cancelAnimationFrame(frame);
  }, [placed, ref]);
  return placed;
}

export function FarmPanel(_props: PanelBodyProps) {
  // Read at every render, so changed settings apply at the next mount or Reload.
  const target = farmTarget();
  const [reloads, setReloads] = useState(0);
  const [state, setState] = useState<FarmState>("loading");
  const [reason, setReason] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const placed = usePlaced(root);

  useEffect(() => {
    setState("loading");
    setReason("");
    if (!target.web) return;
    let live = true;
    const cancel = deferred(() => {
      workspaceApi.probeUrl(target.address).then(
        (result) => {
          // Only a clear "no" blocks; an answer of any other shape proves nothing.
          if (!live || result?.embeddable !== false) return;
          setState("blocked");
          setReason(typeof result.reason === "string" ? result.reason : "");
        },
        // A frame that loaded proves the probe wrong; one that has not is
        // shown to have failed, with the probe's reason.
        (error) => {
          if (!live) return;
          setReason(withoutQuery(errorText(error), target.address));
          setState((now) => (now === "loading" ? "failed" : now));
        },
      );
    });
    return () => {
      live = false;
      cancel();
    };
  }, [target.address, target.web, reloads]);

  return (
    <div ref={root} className="vantel-farm" data-farm-state={target.web ? state : "not-web"}>
      <div className="vantel-farm-toolbar">
        <span className="vantel-farm-name">Tambrel Farm</span>
        <span className="vantel-farm-host" title={target.tooltip}>{target.label}</span>
        <button type="button" className="vantel-farm-tool" title="Reload dashboard" onClick={() => setReloads((n) => n + 1)}>
          Reload
        </button>
        <button type="button" className="vantel-farm-tool" title="Open in standalone window" disabled={!target.web} onClick={() => openWindow(target)}>
          Open in window
        </button>
      </div>
      <div className="vantel-farm-view">
        {target.web ? (
          <>
            {placed && (
              <iframe
                key={reloads}
                className="vantel-farm-frame"
                src={target.address}
                title="Draxe Farm Dashboard"
                sandbox={FARM_SANDBOX}
                onLoad={() => setState((now) => (now === "blocked" ? now : "ready"))}
              />
            )}
            {state === "failed" && (
              <div className="vantel-farm-card" role="alert">
                <h2 className="vantel-farm-card-title">Farm dashboard did not load.</h2>
                <p className="vantel-farm-card-hint">
                  {target.label} could not be reached: {reason}
                </p>
                <div className="vantel-farm-card-actions">
                  <button type="button" className="vantel-farm-action vantel-farm-action-primary" onClick={() => setReloads((n) => n + 1)}>
                    Retry
                  </button>
                  <button type="button" className="vantel-farm-action" onClick={() => openWindow(target)}>
                    Open in window
                  </button>
                </div>
              </div>
            )}
            {state === "blocked" && (
              <div className="vantel-farm-card" role="alert">
                <h2 className="vantel-farm-card-title">Farm dashboard refused to embed.</h2>
                <p className="vantel-farm-card-hint">
                  {reason ? `Server returned: ${reason}. ` : ""}
                  Open the same dashboard in a standalone Vantel window, where the frame restriction does not apply.
                </p>
                <div className="vantel-farm-card-actions">
                  <button type="button" className="vantel-farm-action vantel-farm-action-primary" onClick={() => openWindow(target)}>
                    Open in window
                  </button>
                  <button type="button" className="vantel-farm-action" onClick={() => openInSystemBrowser(target)}>
                    Open in system browser
                  </button>
                </div>
              </div>
            )}
          </>
        ) : (
          <NotWebCard base={target.base} />
        )}
      </div>
    </div>
  );
}
