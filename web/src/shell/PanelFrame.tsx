// A panel as the layout shows it: its header (title, split and close) above
// the slot its body is shown in.
import { usePanelsStore, type Panel } from "../stores/panels";
import { tipOf } from "./actions";
import { PanelSlot } from "./panelHosts";
import { panelTitle } from "./registry";

export function PanelFrame({ panel }: { panel: Panel }) {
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
            title={`Split panel into a new row below (${tipOf("panel:split-down")})`}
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
            title={`Close panel (${tipOf("panel:close")})`}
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
