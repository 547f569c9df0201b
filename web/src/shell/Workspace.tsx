import { Fragment, useMemo } from "react";
import { Group, Panel as ResizablePanel, Separator } from "react-resizable-panels";
import { usePanelsStore, type Panel } from "../stores/panels";
import { groupRows } from "../stores/panelLayout";
import { useTabsStore } from "../stores/tabs";
import { SwirlAvatar, Lockup } from "../ui/brand";
import { isViewId } from "../stores/workspaceTypes";
import { hintOf } from "./actions";
import { FullPageView } from "./FullPageView";
import { PanelHostLayer, PanelSlot } from "./panelHosts";
import { PANEL_TYPES, panelTitle, QUICK_ADD, railTab } from "./registry";

const MIN_SIZE = "15%";

function PanelFrame({ panel }: { panel: Panel }) {
  const focusPanel = usePanelsStore((s) => s.focusPanel);
  const closePanel = usePanelsStore((s) => s.closePanel);
  const splitFocusedDown = usePanelsStore((s) => s.splitFocusedDown);
  const title = panelTitle(panel.type) ?? panel.type;
  return (
    <div
      className={panel.focused ? "vantel-panel vantel-panel-focused" : "vantel-panel"}
      data-panel-id={panel.id}
      data-panel-type={panel.type}
    >
      <div className="vantel-panel-header" onMouseDown={() => focusPanel(panel.id)}>
        <span className="vantel-panel-title">{title}</span>
        <span className="vantel-panel-actions">
          <button
            type="button"
            className="vantel-panel-split"
            title={`Split panel into a new row below (${hintOf("panel:split-down")})`}
            aria-label="Split panel down"
            onClick={() => {
              focusPanel(panel.id);
              splitFocusedDown();
            }}
          >
            ⊟
          </button>
          <button
            type="button"
            className="vantel-panel-close"
            title={`Close panel (${hintOf("panel:close")})`}
            aria-label="Close panel"
            onClick={() => closePanel(panel.id)}
          >
            ×
          </button>
        </span>
      </div>
      <PanelSlot id={panel.id} />
    </div>
  );
}

function RowGroup({ row }: { row: Panel[] }) {
  const share = `${100 / row.length}%`;
  return (
    <Group orientation="horizontal" className="vantel-panel-group">
      {row.map((panel, index) => (
        <Fragment key={panel.id}>
          {index > 0 && <Separator className="vantel-resize-handle" />}
          <ResizablePanel id={panel.id} minSize={MIN_SIZE} defaultSize={share} className="vantel-resizable">
            <PanelFrame panel={panel} />
          </ResizablePanel>
        </Fragment>
      ))}
    </Group>
  );
}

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
  if (rows.length === 1) {
    return (
      <div className="vantel-workspace vantel-workspace-panels">
        <RowGroup row={rows[0]} />
      </div>
    );
  }
  const share = `${100 / rows.length}%`;
  return (
    <div className="vantel-workspace vantel-workspace-panels">
      <Group orientation="vertical" className="vantel-row-group">
        {rows.map((row, index) => (
          <Fragment key={`row-${index}`}>
            {index > 0 && <Separator className="vantel-resize-handle-row" />}
            <ResizablePanel id={`row-${index}`} minSize={MIN_SIZE} defaultSize={share} className="vantel-resizable">
              <RowGroup row={row} />
            </ResizablePanel>
          </Fragment>
        ))}
      </Group>
    </div>
  );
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
