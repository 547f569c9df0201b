// Folds the conversation list when the workspace beside it could not give
// every open panel its minimum width; it comes back once the window (or a
// closed panel) leaves room for it again.
import { useEffect, useMemo, useState, type RefObject } from "react";
import { usePanelsStore } from "../stores/panels";
import { groupRows } from "../stores/panelLayout";
import { useTabsStore } from "../stores/tabs";
import { isViewId } from "../stores/workspaceTypes";
import { listFolds, workspaceMinWidth } from "./panelWidths";

/** The list's width in the style sheet (`.vantel-clist`). */
export const LIST_WIDTH = 248;

/** Whether the list in `body` (the rail, the list and the workspace side by side) folds. */
export function useListFold(body: RefObject<HTMLElement | null>): boolean {
  const panels = usePanelsStore((state) => state.panels);
  const view = useTabsStore((state) => isViewId(state.active));
  const needed = useMemo(() => (view ? 0 : workspaceMinWidth(groupRows(panels))), [panels, view]);
  const [folded, setFolded] = useState(false);
  useEffect(() => {
    const el = body.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const rail = el.querySelector<HTMLElement>(".vantel-rail")?.offsetWidth ?? 0;
      const main = el.querySelector<HTMLElement>(".vantel-main");
      const style = main ? getComputedStyle(main) : null;
      const padding = style ? parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) : 0;
      // The workspace's width with the list shown, whether it is shown now or not.
      const beside = el.clientWidth - rail - padding - LIST_WIDTH;
      setFolded(listFolds(beside, LIST_WIDTH, needed));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [body, needed]);
  return folded;
}
