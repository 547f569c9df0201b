// The chat path on a page of its own, for the page tests in headless Chromium:
// the conversation list, a Conversation panel, the file picker, the error
// pills and toasts, tied to the engine events as the App ties them. Never part
// of the program's build.
import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";
import "../styles/fonts";
import "../styles/index.css";
import { useChatStore } from "../stores/chat";
import { useChatContextStore } from "../stores/chatContext";
import { useChatRunStore } from "../stores/chatRun";
import { useConversationsStore } from "../stores/conversations";
import { usePolicyStore } from "../stores/policy";
import { usePreferencesStore } from "../stores/preferences";
import { useTabsStore } from "../stores/tabs";
import { ToastStack } from "../ui/ToastStack";
import { useToastStore } from "../ui/toastStore";
import { ChatPanel } from "./ChatPanel";
import { subscribeChat } from "./engineFeed";
import { ErrorPillStack } from "./ErrorPillStack";
import { FilePicker } from "./FilePicker";
import { ConversationList } from "./list/ConversationList";
import { startConversations } from "./list/conversations";
import { watchCompletion } from "./notification";
import { retryLastPrompt } from "./sendPipeline";
import { MotionFeatures } from "../ui/MotionFeatures";

// The tests read the stores to check what the screen cannot show.
(window as unknown as Record<string, unknown>).__chat = {
  chat: useChatStore,
  run: useChatRunStore,
  conversations: useConversationsStore,
  context: useChatContextStore,
  policy: usePolicyStore,
  preferences: usePreferencesStore,
  tabs: useTabsStore,
  toasts: useToastStore,
};

const retry = () => void retryLastPrompt();

function Page() {
  useEffect(() => startConversations(), []);
  useEffect(() => subscribeChat(), []);
  useEffect(() => watchCompletion(), []);
  const tab = useTabsStore((state) => state.active);
  return (
    <div style={{ display: "flex", height: "100vh", minHeight: 0 }}>
      <ConversationList />
      <main style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }} data-tab={tab}>
        <ChatPanel />
      </main>
      <FilePicker />
      <ErrorPillStack onRetry={retry} />
      <ToastStack />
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
