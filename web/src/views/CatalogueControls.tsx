// The controls both catalogue views share: the search row with its Reload
// button and the line that reports a failed introspection.
import { useEffect } from "react";
import { useIntrospectionStore } from "../stores/introspection";
import { TextInput } from "../ui/TextInput";
import { IconSearch } from "../ui/icons";

/** Starts the page's one introspection when a catalogue view is first shown. */
export function useCatalogue() {
  useEffect(() => {
    void useIntrospectionStore.getState().ensure();
  }, []);
}

export function SearchRow({ value, onChange, placeholder, label }: { value: string; onChange(text: string): void; placeholder: string; label: string }) {
  const loading = useIntrospectionStore((s) => s.loading);
  const refresh = useIntrospectionStore((s) => s.refresh);
  return (
    <div className="vantel-search-row">
      <TextInput
        className="vantel-search-field"
        leading={<IconSearch size={14} />}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        placeholder={placeholder}
        aria-label={label}
        spellCheck={false}
      />
      <button type="button" className="vantel-btn-filled" onClick={() => void refresh()} disabled={loading}>
        {loading ? "..." : "Reload"}
      </button>
    </div>
  );
}

export function IntrospectionError() {
  const error = useIntrospectionStore((s) => s.error);
  if (error === null) return null;
  return (
    <p className="vantel-introspection-error" role="alert">
      Introspection failed: {error}
    </p>
  );
}
