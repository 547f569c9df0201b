// The layouts of two panels or more: rows of resizable groups. A chunk of
// its own, since a first start shows a single panel; the workspace fetches
// it while the page is idle, and at once when a stored layout needs it.
import { Fragment } from "react";
import { Group, Panel as ResizablePanel, Separator } from "react-resizable-panels";
import type { Panel } from "../stores/panels";
import { PanelFrame } from "./PanelFrame";

const MIN_SIZE = "15%";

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
