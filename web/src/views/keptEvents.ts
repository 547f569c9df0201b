import { useMemo } from "react";
import { useShallow } from "zustand/react/shallow";
import { engineEventType, readEngineEvent, type EngineEventOf, type EngineEventType } from "../ipc/engineEvents";
import { useChatStore } from "../stores/chat";

/**
 * The chat session's kept events of one type, oldest first, as they read. The
 * log grows with every answer delta; comparing the picked payloads one by one
 * keeps a view from rendering again until an event of its own type arrives.
 */
export function useKeptEvents<T extends EngineEventType>(type: T): EngineEventOf<T>[] {
  const kept = useChatStore(useShallow((state) => state.events.filter((payload) => engineEventType(payload) === type)));
  return useMemo(() => kept.map(readEngineEvent).filter((event): event is EngineEventOf<T> => event.type === type), [kept, type]);
}
