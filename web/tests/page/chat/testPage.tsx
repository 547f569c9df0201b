// The chat path on a page of its own, for the page tests in headless Chromium:
// the conversation list, a Conversation panel, the file picker, the error
// pills and toasts, tied to the engine events as the App ties them. Never part
// of the program's build.
import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { create } from "zustand";
import "../../../src/styles/fonts";
import "../../../src/styles/index.css";
import { useChatStore } from "../../../src/stores/chat";
import { useChatContextStore } from "../../../src/stores/chatContext";
import { useChatRunStore } from "../../../src/stores/chatRun";
import { useConversationsStore } from "../../../src/stores/conversations";
import { useDraftsStore } from "../../../src/stores/drafts";
import { usePolicyStore } from "../../../src/stores/policy";
import { usePreferencesStore } from "../../../src/stores/preferences";
import { useTabsStore } from "../../../src/stores/tabs";
import { ToastStack } from "../../../src/ui/ToastStack";
import { useToastStore } from "../../../src/ui/toastStore";
import { ChatPanel } from "../../../src/chat/ChatPanel";
import { subscribeDrafts } from "../../../src/chat/draftSync";
import { subscribeChat } from "../../../src/chat/engineFeed";
import { ErrorPillStack } from "../../../src/chat/ErrorPillStack";
import { FilePicker } from "../../../src/chat/FilePicker";
import { ConversationList } from "../../../src/chat/list/ConversationList";
import { startConversations } from "../../../src/chat/list/conversations";
import { watchCompletion } from "../../../src/chat/notification";
import { retryLastPrompt } from "../../../src/chat/sendPipeline";
import { MotionFeatures } from "../../../src/ui/MotionFeatures";
import { StatusBar } from "../../../src/shell/StatusBar";

// The status bar is left out unless a test asks for it, so its chips never
// stand for the panel's own controls.
const useStatusBarShown = create<{ shown: boolean }>(() => ({ shown: false }));

// The tests read the stores to check what the screen cannot show.
(window as unknown as Record<string, unknown>).__chat = {
  chat: useChatStore,
  run: useChatRunStore,
  conversations: useConversationsStore,
  drafts: useDraftsStore,
  context: useChatContextStore,
  policy: usePolicyStore,
  preferences: usePreferencesStore,
  tabs: useTabsStore,
  toasts: useToastStore,
  statusBar: useStatusBarShown,
};

const retry = () => void retryLastPrompt();

function Page() {
  useEffect(() => startConversations(), []);
  useEffect(() => subscribeDrafts(), []);
  useEffect(() => subscribeChat(), []);
  useEffect(() => watchCompletion(), []);
  const tab = useTabsStore((state) => state.active);
  const statusBar = useStatusBarShown((state) => state.shown);
  return (
    <div style={{ display: "flex", height: "100vh", minHeight: 0 }}>
      <ConversationList />
      <main style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }} data-tab={tab}>
        <ChatPanel />
      </main>
      <FilePicker />
      <ErrorPillStack onRetry={retry} />
      <ToastStack />
      {/* Read for its counts only: kept out of the way of the panel it would squeeze. */}
      {statusBar && (
        <div className="vantel-test-statusbar" style={{ position: "absolute", width: 1, height: 1, overflow: "hidden" }}>
          <StatusBar />
        </div>
      )}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <MotionFeatures>
      <Page />
    </MotionFeatures>
  </StrictMode>,
);
