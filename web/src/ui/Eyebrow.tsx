import type { ReactNode } from "react";

/** A caption naming an area and a subject, e.g. "Threads · Conversations". */
export function Eyebrow({ children, static: still = false }: { children?: ReactNode; static?: boolean }) {
  return (
    <div className="vantel-eyebrow">
      <span className={still ? "vantel-eyebrow-dot" : "vantel-eyebrow-dot vantel-eyebrow-dot-pulse"} aria-hidden="true" />
      <span className="vantel-eyebrow-text">{children}</span>
    </div>
  );
}
