import { useShallow } from "zustand/react/shallow";
import { useChatStore, type EngineEvent } from "../stores/chat";

/**
 * The chat session's kept events of one kind, oldest first. The log grows with
 * every answer delta; comparing the picked events one by one keeps a view from
 * rendering again until an event of its own kind arrives.
 */
export const useKeptEvents = (type: string): EngineEvent[] =>
  useChatStore(useShallow((state) => state.events.filter((event) => event?.type === type)));
