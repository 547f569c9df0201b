// The store's records as the native side writes them (`src/contract.ts` has
// their types, as the native side declares them), for the unit tests, the
// page tests and the page benchmarks alike: every field at its empty value
// unless the caller gives it.

/** A conversation record: titled by its id, never touched (times 0), no turns. */
export const conversationRecord = (id, change = {}) => ({
  id,
  title: id,
  workspace_path: null,
  parent_id: null,
  fork_from_turn_id: null,
  variant: null,
  pinned: false,
  archived: false,
  created_at: 0,
  updated_at: 0,
  turn_count: 0,
  preview: null,
  system_prompt: null,
  ...change,
});

/** A stored turn at `position` of a conversation, with no reasoning, no meta and time 0. */
export const storedTurnRecord = (conversationId, position, role, content, change = {}) => ({
  id: `turn_${conversationId}_${position}`,
  conversation_id: conversationId,
  position,
  role,
  content,
  reasoning: null,
  ts: 0,
  meta_json: null,
  ...change,
});
