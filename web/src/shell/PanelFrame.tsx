// A panel as the layout shows it: its header (title, split and close) above
// the slot its body is shown in. A Conversation panel's header also holds the
// control that shows the conversation list while the list is not beside the
// panels, and the panel holds the list's drawer while it is open there.
import { useCallback } from "react";
import { usePanelsStore, type Panel } from "../stores/panels";
import { useTabsStore } from "../stores/tabs";
import { IconConversation } from "../ui/icons";
import { tipOf } from "./actions";
import { LIST_TOGGLE_ATTRIBUTE, setListDrawerHost, toggleConversationList, useListFolded, useListPlace } from "./listDrawer";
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
        {panel.type === "ai" && <ListToggle panelId={panel.id} />}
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
      {panel.type === "ai" && <ListDrawerHost panelId={panel.id} />}
    </div>
  );
}

/** The list's control: shown while the list is not beside the panels (folded, or on another tab), and while its drawer is open here. */
function ListToggle({ panelId }: { panelId: string }) {
  const open = useListPlace((state) => state.drawer === panelId);
  const away = useTabsStore((state) => state.active !== "conversation");
  const folded = useListFolded();
  if (!open && !away && !folded) return null;
  const label = `${open ? "Hide" : "Show"} conversation list`;
  return (
    <button
      type="button"
      className="vantel-panel-list-toggle"
      title={`${label} (${tipOf("list:show")})`}
      aria-label={label}
      aria-expanded={open}
      {...{ [LIST_TOGGLE_ATTRIBUTE]: "" }}
      onClick={() => toggleConversationList(panelId)}
    >
      <IconConversation size={14} />
    </button>
  );
}

/** Where the list lies as a drawer over this panel's body, while it does. */
function ListDrawerHost({ panelId }: { panelId: string }) {
  const here = useListPlace((state) => state.drawer === panelId);
  const ref = useCallback((el: HTMLDivElement | null) => setListDrawerHost(panelId, el), [panelId]);
  return here ? <div className="vantel-clist-drawer" ref={ref} /> : null;
}
