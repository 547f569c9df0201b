import { useTabsStore } from "../stores/tabs";

/** The checkbox of the one flag that shows engine-internal names in every view that has them. */
export function InternalToggle({ label }: { label: string }) {
  const showInternal = useTabsStore((s) => s.showInternal);
  const toggleInternal = useTabsStore((s) => s.toggleInternal);
  return (
    <label className="vantel-check">
      <input type="checkbox" checked={showInternal} onChange={toggleInternal} />
      {label}
    </label>
  );
}
