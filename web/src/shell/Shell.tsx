// The shell: everything the window shows around and after the splash, and the
// page's services (conversations, the engine's events, the key map, the
// window-close answer). It comes in a chunk of its own, so the first frame
// waits only for the splash's code.
import { useCallback, useEffect, useRef } from "react";
import { subscribeDrafts } from "../chat/draftSync";
import { subscribeEngine } from "../chat/engineSubscription";
import { startConversations } from "../chat/list/conversations";
import { ErrorPillStack } from "../chat/ErrorPillStack";
import { watchCompletion } from "../chat/notification";
import { retryLastPrompt } from "../chat/sendPipeline";
import { markdownRenderer } from "../chat/MarkdownView";
import { ConversationList } from "../chat/list/ConversationList";
import { AmbientAurora } from "../chat/hud/AmbientAurora";
import { TelemetryHud } from "../chat/hud/TelemetryHud";
import { answerWindowClose } from "./closeQuestion";
import { showReloadNotice } from "./reloadNotice";
import { registerKeyMap } from "./palette/keyMap";
import { CommandPaletteDialog, FilePickerDialog, ShortcutHelpDialog, preloadDialogs } from "./dialogs";
import { Rail } from "./Rail";
import { preloadViews } from "./registry";
import { StatusBar } from "./StatusBar";
import { startTabRule } from "./tabRule";
import { TitleBar } from "./TitleBar";
import { foldListDrawer, useListDrawerDismissal, useListPlace } from "./listDrawer";
import { useListFold } from "./useListFold";
import { Workspace, resizableLayout } from "./Workspace";
import { AreaFault } from "../ui/AreaFault";
import { ErrorBoundary } from "../ui/ErrorBoundary";
import { whenIdle } from "../ui/lazyPart";
import { MotionFeatures } from "../ui/MotionFeatures";
import { ToastStack } from "../ui/ToastStack";

export const SHELL_PAINTED_MARK = "vantel:shell-painted";
const VIEW_PRELOAD_DELAY_MS = 1500;

// Marks, once, the end of the first frame that shows the shell: the timeout
// queued from the frame callback runs after that frame has been painted.
function markFirstPaint() {
  if (performance.getEntriesByName(SHELL_PAINTED_MARK).length > 0) return;
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (performance.getEntriesByName(SHELL_PAINTED_MARK).length === 0) performance.mark(SHELL_PAINTED_MARK);
    }),
  );
}

/** The conversation list where the shell places it: in its column, or in the drawer open over a Conversation panel. */
function PlacedConversationList() {
  const drawer = useListPlace((state) => state.host);
  const focusTicket = useListPlace((state) => state.focusTicket);
  useListDrawerDismissal();
  return <ConversationList drawer={drawer} focusTicket={focusTicket} onFold={foldListDrawer} />;
}

/** The shell; `painted` once the page's first frame is: closed dialogs, toasts and error pills mount after it. */
export function Shell({ painted }: { painted: boolean }) {
  // The rule's first run opens the active tab's panel once per mount; the
  // ref survives StrictMode's second effect run, so no second panel appears.
  const ruleRan = useRef(false);
  useEffect(() => {
    const stop = startTabRule(!ruleRan.current);
    ruleRan.current = true;
    return stop;
  }, []);
  useEffect(() => startConversations(), []);
  useEffect(() => subscribeEngine(), []);
  useEffect(() => subscribeDrafts(), []);
  useEffect(() => watchCompletion(), []);
  useEffect(() => registerKeyMap(), []);
  useEffect(() => answerWindowClose(), []);
  useEffect(() => void showReloadNotice(), []);
  useEffect(() => markFirstPaint(), []);
  // What the first screen does not show comes in chunks fetched once it is
  // up: the Markdown renderer first (an answer may arrive any moment), then
  // the layouts of several panels and the dialogs; the views once the page
  // has settled. So no answer, split, key or rail click waits for its code.
  useEffect(
    () =>
      whenIdle(() => {
        void markdownRenderer.preload().then(resizableLayout.preload).then(preloadDialogs);
      }),
    [],
  );
  useEffect(() => {
    const timer = setTimeout(() => void preloadViews(), VIEW_PRELOAD_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const retry = useCallback(() => void retryLastPrompt(), []);
  const body = useRef<HTMLDivElement>(null);
  const listFolded = useListFold(body);

  return (
    <MotionFeatures>
      <TitleBar />
      <AmbientAurora />
      {painted && <ErrorPillStack onRetry={retry} />}
      <div className="vantel-body" ref={body} data-list={listFolded ? "folded" : "shown"}>
        <Rail />
        <PlacedConversationList />
        <main className="vantel-main">
          <ErrorBoundary name="workspace" fallback={(error, reset) => <AreaFault what="The workspace" error={error} reset={reset} />}>
            <Workspace />
          </ErrorBoundary>
        </main>
      </div>
      <TelemetryHud />
      <StatusBar />
      {painted && (
        <>
          <CommandPaletteDialog />
          <ShortcutHelpDialog />
          <FilePickerDialog />
          <ToastStack />
        </>
      )}
    </MotionFeatures>
  );
}
