import { Suspense } from "react";
import { isViewId } from "../stores/workspaceTypes";
import { VIEWS } from "./registry";

/** The full-page view of a rail tab; nothing for a tab that has none. */
export function FullPageView({ tab }: { tab: string }) {
  if (!isViewId(tab)) return null;
  const View = VIEWS[tab].body.get();
  return (
    <Suspense fallback={null}>
      <View />
    </Suspense>
  );
}
