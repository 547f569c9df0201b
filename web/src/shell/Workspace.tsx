import { Fragment, useMemo } from "react";
import { Group, Panel as ResizablePanel, Separator } from "react-resizable-panels";
import { usePanelsStore, type Panel } from "../stores/panels";
import { groupRows } from "../stores/panelLayout";
import { useTabsStore } from "../stores/tabs";
import { SwirlAvatar, Lockup } from "../ui/brand";
import type { SendChat } from "../panels/types";
import { FullPageView } from "../views/FullPageView";
import { PanelHostLayer, PanelSlot } from "./panelHosts";
import { PANEL_TYPES, railTab, VIEW_TABS } from "./railTabs";

const MIN_SIZE = "15%";

function PanelFrame({ panel }: { panel: Panel }) {
  const focusPanel = usePanelsStore((s) => s.focusPanel);
  const closePanel = usePanelsStore((s) => s.closePanel);
  const splitFocusedDown = usePanelsStore((s) => s.splitFocusedDown);
  const title = PANEL_TYPES[panel.type]?.title ?? panel.type;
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
            title="Split panel into a new row below (⌘D)"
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
            title="Close panel (⌘W)"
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

const QUICK_ADD: { label: string; type: string; tab: string }[] = [
  { label: "Conversation", type: "ai", tab: "conversation" },
  { label: "Terminal", type: "terminal", tab: "terminal" },
  { label: "Code", type: "code", tab: "code" },
  { label: "Workflow", type: "workflow", tab: "workflow" },
  { label: "Farm", type: "farm", tab: "farm" },
  { label: "Browser", type: "browser", tab: "conversation" },
];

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
            key={item.label}
            type="button"
            className="vantel-quick-add-btn"
            onClick={() => {
              addPanel(item.type, true);
              setActive(item.tab);
            }}
          >
            {item.label}
          </button>
        ))}
      </div>
      <p className="vantel-workspace-empty-keys">
        {railTab(active)?.label ?? "Workspace"} · ⌘W close · ⌘\ duplicate · ⌘D split down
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

export function Workspace({ onSendChat }: { onSendChat: SendChat }) {
  const active = useTabsStore((s) => s.active);
  const panels = usePanelsStore((s) => s.panels);
  const viewShown = VIEW_TABS.has(active);
  // While a full-page view is shown the panel layout stays in place, hidden:
  // its bodies keep their state and their DOM is not moved (a moved frame
  // would load its page again).
  return (
    <>
      <PanelHostLayer onSendChat={onSendChat} />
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
