import { memo } from "react";
import type { ModelEntry } from "../stores/introspection";
import { rowDelay } from "./catalogue";
import { entranceStyle } from "./ViewFrame";

const Dash = () => <span className="vantel-routing-none">—</span>;

/**
 * Models as table rows: name and description, and provider and kind for
 * operators who ask for internals. Every table shares one fixed set of column
 * widths, so the columns line up from one tier group to the next, and a long
 * name is cut (the whole name in its tooltip) instead of widening the table.
 */
export const RoutingTable = memo(function RoutingTable({ models, showInternal }: { models: readonly ModelEntry[]; showInternal: boolean }) {
  return (
    <table className={showInternal ? "vantel-routing-table vantel-routing-table-internal" : "vantel-routing-table"}>
      <colgroup>
        <col className="vantel-routing-col-name" />
        <col className="vantel-routing-col-description" />
        {showInternal && <col className="vantel-routing-col-provider" />}
        {showInternal && <col className="vantel-routing-col-kind" />}
      </colgroup>
      <thead>
        <tr>
          <th>Name</th>
          <th>Description</th>
          {showInternal && <th>Provider</th>}
          {showInternal && <th>Kind</th>}
        </tr>
      </thead>
      <tbody>
        {models.map((model, index) => (
          <tr key={index} className="vantel-enter-lift" style={entranceStyle(rowDelay(index))}>
            <td>
              <span className="vantel-variant-badge" title={model.name}>
                {model.name}
              </span>
            </td>
            <td>{model.description || <Dash />}</td>
            {showInternal && <td className="vantel-routing-internal">{model.provider || "—"}</td>}
            {showInternal && <td className="vantel-routing-internal">{model.kind || "—"}</td>}
          </tr>
        ))}
      </tbody>
    </table>
  );
});
