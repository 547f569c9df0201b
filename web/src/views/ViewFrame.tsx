import type { ReactNode } from "react";

/** The frame of the full-page views: title, subtitle, then sections. */
export function ViewFrame({ title, subtitle, children }: { title: string; subtitle?: string; children?: ReactNode }) {
  return (
    <div className="vantel-tab">
      <header className="vantel-tab-head">
        <h1 className="vantel-tab-title">{title}</h1>
        {subtitle && <p className="vantel-tab-subtitle">{subtitle}</p>}
      </header>
      {children}
    </div>
  );
}

export function ViewSection({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="vantel-tab-section">
      <h2 className="vantel-tab-section-title">{title}</h2>
      {children}
    </section>
  );
}
