import { memo } from "react";
import type { ModelEntry } from "../stores/introspection";
import { rowDelay } from "./catalogue";
import { entranceStyle } from "./ViewFrame";

const Dash = () => <span className="vantel-routing-none">—</span>;

/** Models as table rows: name and description, and provider and kind for operators who ask for internals. */
export const RoutingTable = memo(function RoutingTable({ models, showInternal }: { models: readonly ModelEntry[]; showInternal: boolean }) {
  return (
    <table className="vantel-routing-table">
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
              <span className="vantel-variant-badge">{model.name}</span>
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
