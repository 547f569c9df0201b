import { useCallback, useEffect, useRef, useState } from "react";
import { subscribeEngine } from "./chat/engineSubscription";
import { startConversations } from "./chat/list/conversations";
import { ErrorPillStack } from "./chat/ErrorPillStack";
import { watchCompletion } from "./chat/notification";
import { retryLastPrompt } from "./chat/sendPipeline";
import { markdownRenderer } from "./chat/MarkdownView";
import { ConversationList } from "./chat/list/ConversationList";
import { AmbientAurora } from "./chat/hud/AmbientAurora";
import { TelemetryHud } from "./chat/hud/TelemetryHud";
import { answerWindowClose } from "./shell/closeQuestion";
import { registerKeyMap } from "./shell/palette/keyMap";
import { CommandPaletteDialog, FilePickerDialog, ShortcutHelpDialog, preloadDialogs } from "./shell/dialogs";
import { Rail } from "./shell/Rail";
import { preloadViews } from "./shell/registry";
import { Splash, alreadyShown as splashAlreadyShown } from "./shell/Splash";
import { StatusBar } from "./shell/StatusBar";
import { startTabRule } from "./shell/tabRule";
import { TitleBar } from "./shell/TitleBar";
import { Workspace, resizableLayout } from "./shell/Workspace";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { useFirstFramePainted } from "./ui/firstFrame";
import { whenIdle } from "./ui/lazyPart";
import { ToastStack } from "./ui/ToastStack";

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

function AreaFault({ what, error, reset }: { what: string; error: Error; reset: () => void }) {
  return (
    <div className="vantel-area-fault" role="alert">
      <p>
        {what} stopped: {error.message}
      </p>
      <button type="button" onClick={reset}>
        Try again
      </button>
    </div>
  );
}

export function App() {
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
  useEffect(() => watchCompletion(), []);
  useEffect(() => registerKeyMap(), []);
  useEffect(() => answerWindowClose(), []);
  // The first frame shows only what is on screen: while the splash covers
  // the window that is the splash alone, and the shell mounts behind it once
  // that frame is painted; closed dialogs, toasts and error pills always
  // mount after it.
  const painted = useFirstFramePainted();
  const [splashFirst] = useState(() => !splashAlreadyShown());
  const shell = painted || !splashFirst;
  useEffect(() => {
    if (shell) markFirstPaint();
  }, [shell]);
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

  return (
    <div className="vantel-app">
      <Splash />
      {shell && (
        <>
          <TitleBar />
          <AmbientAurora />
          {painted && <ErrorPillStack onRetry={retry} />}
          <div className="vantel-body">
            <Rail />
            <ConversationList />
            <main className="vantel-main">
              <ErrorBoundary name="workspace" fallback={(error, reset) => <AreaFault what="The workspace" error={error} reset={reset} />}>
                <Workspace />
              </ErrorBoundary>
            </main>
          </div>
          <TelemetryHud />
          <StatusBar />
        </>
      )}
      {painted && (
        <>
          <CommandPaletteDialog />
          <ShortcutHelpDialog />
          <FilePickerDialog />
          <ToastStack />
        </>
      )}
    </div>
  );
}

/** What the window shows when the page itself fails: still a title bar, so it can be moved and closed. */
export function PageFault({ error, reset }: { error: Error; reset: () => void }) {
  return (
    <div className="vantel-app">
      <TitleBar />
      <AreaFault what="The page" error={error} reset={reset} />
    </div>
  );
}
