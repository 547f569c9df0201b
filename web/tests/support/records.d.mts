import type { Conversation, StoredTurn } from "../../src/ipc/store";

export function conversationRecord(id: string, change?: Partial<Conversation>): Conversation;

export function storedTurnRecord(
  conversationId: string,
  position: number,
  role: string,
  content: string,
  change?: Partial<StoredTurn>,
): StoredTurn;
