import type { MouseEvent } from "react";
import { shellApi, type WindowOp } from "../ipc/shell";
import { TitlebarLogo } from "../ui/brandMarks";

// Window operations are fire-and-forget: a failure changes nothing and shows nothing.
const windowOp = (op: WindowOp) => {
  shellApi.window(op).catch(() => {});
};

function onBarMouseDown(event: MouseEvent<HTMLElement>) {
  if (event.button !== 0) return;
  if ((event.target as Element).closest("button")) return;
  event.preventDefault();
  windowOp(event.detail >= 2 ? "toggle_maximize" : "start_dragging");
}

/** The frameless window's own title bar; the whole bar but its buttons drags the window. */
export function TitleBar() {
  return (
    <header className="vantel-titlebar" data-vantel-drag-region="" onMouseDown={onBarMouseDown}>
      <div className="vantel-titlebar-brand">
        <TitlebarLogo className="vantel-titlebar-logo" size={20} />
        <span className="vantel-titlebar-name">Draxe Vantel</span>
      </div>
      <div className="vantel-titlebar-buttons">
        <button type="button" className="vantel-titlebar-btn" title="Minimize" aria-label="Minimize" onClick={() => windowOp("minimize")}>
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <rect x="1" y="5.5" width="10" height="1" fill="currentColor" />
          </svg>
        </button>
        <button type="button" className="vantel-titlebar-btn" title="Maximize" aria-label="Maximize" onClick={() => windowOp("toggle_maximize")}>
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <rect x="1.5" y="1.5" width="9" height="9" rx="1" fill="none" stroke="currentColor" />
          </svg>
        </button>
        <button
          type="button"
          className="vantel-titlebar-btn vantel-titlebar-btn-close"
          title="Close"
          aria-label="Close"
          onClick={() => windowOp("close")}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M2 2l8 8M10 2l-8 8" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
          </svg>
        </button>
      </div>
    </header>
  );
}
