// The layouts of two panels or more: rows of resizable groups. A chunk of
// its own, since a first start shows a single panel; the workspace fetches
// it while the page is idle, and at once when a stored layout needs it.
// No panel is made narrower than its type's minimum: a row too wide for the
// window scrolls sideways, panel by panel. A panel joining or leaving a row
// leaves the other separators where the operator put them.
import { Fragment, useEffect, useRef } from "react";
import { Group, Panel as ResizablePanel, Separator, type GroupImperativeHandle } from "react-resizable-panels";
import type { Panel } from "../stores/panels";
import { PanelFrame } from "./PanelFrame";
import { keptLayout, minWidthOf, rowMinWidth, workspaceMinWidth, type RowLayout } from "./panelWidths";

const MIN_ROW_SIZE = "15%";

function RowGroup({ row }: { row: Panel[] }) {
  const share = `${100 / row.length}%`;
  const group = useRef<GroupImperativeHandle | null>(null);
  const ids = row.map((panel) => panel.id).join("\n");
  const shownIds = useRef(ids);
  // The layout the row had before panels joined or left it (the operator's
  // drags included), read while the group still holds it.
  const before = useRef<RowLayout | null>(null);
  if (ids !== shownIds.current && before.current === null) before.current = group.current?.getLayout() ?? null;
  useEffect(() => {
    if (ids === shownIds.current) return;
    shownIds.current = ids;
    const kept = before.current;
    before.current = null;
    if (!kept) return;
    const wanted = ids.split("\n");
    // The group takes a joining panel in after this effect: the layout is
    // set once it holds every panel of the row.
    let frame = 0;
    let tries = 30;
    const apply = () => {
      const handle = group.current;
      const now = handle?.getLayout();
      if (handle && now && wanted.every((id) => id in now) && Object.keys(now).length === wanted.length) {
        handle.setLayout(keptLayout(kept, wanted));
        return;
      }
      if (--tries > 0) frame = requestAnimationFrame(apply);
    };
    frame = requestAnimationFrame(apply);
    return () => cancelAnimationFrame(frame);
  }, [ids]);
  return (
    <Group orientation="horizontal" className="vantel-panel-group" style={{ minWidth: rowMinWidth(row) }} groupRef={group}>
      {row.map((panel, index) => (
        <Fragment key={panel.id}>
          {index > 0 && <Separator className="vantel-resize-handle" />}
          <ResizablePanel id={panel.id} minSize={minWidthOf(panel.type)} defaultSize={share} className="vantel-resizable">
            <PanelFrame panel={panel} />
          </ResizablePanel>
        </Fragment>
      ))}
    </Group>
  );
}

/** One row of panels side by side, or several rows stacked, each resizable. */
export function ResizableLayout({ rows }: { rows: Panel[][] }) {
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
      <Group orientation="vertical" className="vantel-row-group" style={{ minWidth: workspaceMinWidth(rows) }}>
        {rows.map((row, index) => (
          <Fragment key={`row-${index}`}>
            {index > 0 && <Separator className="vantel-resize-handle-row" />}
            <ResizablePanel id={`row-${index}`} minSize={MIN_ROW_SIZE} defaultSize={share} className="vantel-resizable">
              <RowGroup row={row} />
            </ResizablePanel>
          </Fragment>
        ))}
      </Group>
    </div>
  );
}
