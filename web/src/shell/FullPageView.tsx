import { Suspense } from "react";
import { isViewId } from "../stores/workspaceTypes";
import { VIEWS } from "./registry";

/** The full-page view of a rail tab; nothing for a tab that has none. */
export function FullPageView({ tab }: { tab: string }) {
  if (!isViewId(tab)) return null;
  const View = VIEWS[tab].body.get();
  // A boundary per view: a view whose code is still loading must not keep the
  // one it replaces alive behind it, or that view's drafts would survive a
  // quick switch away and back.
  return (
    <Suspense key={tab} fallback={null}>
      <View />
    </Suspense>
  );
}
