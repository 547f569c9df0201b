// Folds the conversation list when the workspace beside it could not give
// every open panel its minimum width, or when the window is too narrow for
// it; it comes back by itself once the window (or a closed panel) leaves room
// for it again, and a drawer the operator opened meanwhile folds then.
import { useEffect, type RefObject } from "react";
import { foldListDrawer, useListFolded, useListPlace } from "./listDrawer";
import { LIST_HIDDEN_QUERY, LIST_WIDTH } from "./panelWidths";

/** Whether the list in `body` (the rail, the list and the workspace side by side) folds. */
export function useListFold(body: RefObject<HTMLElement | null>): boolean {
  useEffect(() => {
    const el = body.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const hidden = window.matchMedia(LIST_HIDDEN_QUERY);
    const measure = () => {
      const rail = el.querySelector<HTMLElement>(".vantel-rail")?.offsetWidth ?? 0;
      const main = el.querySelector<HTMLElement>(".vantel-main");
      const style = main ? getComputedStyle(main) : null;
      const padding = style ? parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) : 0;
      // The workspace's width with the list shown, whether it is shown now or not.
      useListPlace.setState({ room: el.clientWidth - rail - padding - LIST_WIDTH, narrow: hidden.matches });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [body]);
  const folded = useListFolded();
  useEffect(() => {
    if (!folded) foldListDrawer();
  }, [folded]);
  return folded;
}
