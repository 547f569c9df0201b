// Stands in for a part of the page that a later build fills in, naming it.
export function Placeholder({ name, what }: { name: string; what: string }) {
  return (
    <div className="vantel-placeholder" data-placeholder={name}>
      <div className="vantel-placeholder-name">{name}</div>
      <p className="vantel-empty-line">{what} · not built yet</p>
    </div>
  );
}
