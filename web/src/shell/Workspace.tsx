import { useMemo } from "react";
import { usePanelsStore, type Panel } from "../stores/panels";
import { groupRows } from "../stores/panelLayout";
import { useTabsStore } from "../stores/tabs";
import { SwirlAvatar, Lockup } from "../ui/brand";
import { PANEL_TYPES, isViewId } from "../stores/workspaceTypes";
import { hintOf } from "./actions";
import { FullPageView } from "./FullPageView";
import { lazyPart, useLazyPart } from "../ui/lazyPart";
import { PanelFrame } from "./PanelFrame";
import { focusFocusedPanel } from "./panelFocus";
import { PanelHostLayer } from "./panelHosts";
import { QUICK_ADD, railTab } from "./registry";

export const resizableLayout = lazyPart(() => import("./ResizableLayout"));

function EmptyWorkspace({ active }: { active: string }) {
  const addPanel = usePanelsStore((s) => s.addPanel);
  const setActive = useTabsStore((s) => s.setActive);
  return (
    <div className="vantel-workspace vantel-workspace-empty">
      <SwirlAvatar size={56} forceIdle />
      <Lockup size={34} />
      <p className="vantel-workspace-empty-line">Vantel · no panels open. Pick one to begin.</p>
      <div className="vantel-quick-add">
        {QUICK_ADD.map((item) => (
          <button
            key={item.type}
            type="button"
            className="vantel-quick-add-btn"
            onClick={() => {
              addPanel(item.type, true);
              setActive(item.tab);
              focusFocusedPanel();
            }}
          >
            {PANEL_TYPES[item.type].title}
          </button>
        ))}
      </div>
      <p className="vantel-workspace-empty-keys">
        {`${railTab(active)?.label ?? "Workspace"} · ${hintOf("panel:close")} close · ${hintOf("panel:duplicate")} duplicate · ${hintOf("panel:split-down")} split down`}
      </p>
    </div>
  );
}

function PanelLayout({ panels, active }: { panels: Panel[]; active: string }) {
  const rows = useMemo(() => groupRows(panels), [panels]);
  // Until its code has arrived (a few milliseconds, or never waited for once
  // fetched ahead) the stage stays empty: a plain stand-in would move the
  // bodies twice, and a moved frame loads its page again.
  const resizable = useLazyPart(resizableLayout, panels.length > 1);
  if (panels.length === 0) return <EmptyWorkspace active={active} />;
  if (panels.length === 1) {
    return (
      <div className="vantel-workspace vantel-workspace-panels">
        <div className="vantel-workspace-panel vantel-workspace-panel-single">
          <PanelFrame panel={panels[0]} />
        </div>
      </div>
    );
  }
  if (!resizable) return <div className="vantel-workspace vantel-workspace-panels" />;
  return <resizable.ResizableLayout rows={rows} />;
}

export function Workspace() {
  const active = useTabsStore((s) => s.active);
  const panels = usePanelsStore((s) => s.panels);
  const viewShown = isViewId(active);
  // While a full-page view is shown the panel layout stays in place, hidden:
  // its bodies keep their state and their DOM is not moved (a moved frame
  // would load its page again).
  return (
    <>
      <PanelHostLayer />
      <div className="vantel-workspace-stage" hidden={viewShown}>
        <PanelLayout panels={panels} active={active} />
      </div>
      {viewShown && (
        <div className="vantel-workspace vantel-workspace-view">
          <div className="vantel-view-scroll">
            <FullPageView tab={active} />
          </div>
        </div>
      )}
    </>
  );
}
