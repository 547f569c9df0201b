// The page's chat stores made afresh over one local storage, as a page that
// loads makes them, for unit tests that drive sends, runs and switches through
// the real stores; and a conversation shown as the conversation list shows it.
import { create } from "zustand";
import { chatInitial, type ChatState } from "../../src/stores/chat";
import { createChatContextStore } from "../../src/stores/chatContext";
import { createChatRunStore } from "../../src/stores/chatRun";
import { createConversationsStore } from "../../src/stores/conversations";
import { createPolicyStore } from "../../src/stores/policy";
import { createPreferencesStore } from "../../src/stores/preferences";
import { chatTurnsFromStored } from "../../src/chat/list/listModel";
import { loadTurns } from "../../src/chat/session";
import type { SendStores } from "../../src/chat/sendPipeline";
import type { MemoryStorage } from "./memoryStorage";

export function pageStoresOn(memory: MemoryStorage): SendStores {
  return {
    chat: create<ChatState>()(() => ({ ...chatInitial, setEngineConnected() {} })),
    run: createChatRunStore(),
    conversations: createConversationsStore(() => memory),
    context: createChatContextStore(() => memory),
    policy: createPolicyStore(() => memory),
    preferences: createPreferencesStore(() => memory),
  };
}

/** Makes a conversation active and shows its stored turns, as the conversation list does. */
export async function showConversation(on: SendStores, id: string): Promise<void> {
  const stored = await on.conversations.getState().activate(id);
  loadTurns(on, id, chatTurnsFromStored(stored));
}
