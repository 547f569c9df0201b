// An in-memory stand-in for the native conversation store's db_ commands,
// answering through a FakeIpc with the records and error texts the store uses.
import type { FakeIpc } from "./fakeIpc";
import type { Conversation, StoredTurn } from "../../src/stores/conversations";
import { conversationRecord, storedTurnRecord } from "./records.mjs";

export class FakeStore {
  conversations: Conversation[] = [];
  turns: StoredTurn[] = [];
  clock = 1_000;
  lastActive: string | null = null;
  private ids = 0;

  tick() {
    this.clock += 1;
    return this.clock;
  }

  id(prefix: string) {
    this.ids += 1;
    return `${prefix}_${String(this.ids).padStart(32, "0")}`;
  }

  addConversation(change: Partial<Conversation> = {}): Conversation {
    const now = this.tick();
    const conversation: Conversation = conversationRecord(this.id("conv"), {
      title: "New conversation",
      created_at: now,
      updated_at: now,
      ...change,
    });
    this.conversations.push(conversation);
    return conversation;
  }

  find(id: unknown): Conversation {
    const conversation = this.conversations.find((c) => c.id === id);
    if (!conversation) throw "db: conversation not found";
    return conversation;
  }

  listed(includeArchived = false) {
    return this.conversations
      .filter((c) => includeArchived || !c.archived)
      .sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.updated_at - a.updated_at)
      .map((c) => ({ ...c }));
  }

  install(ipc: FakeIpc): this {
    ipc
      .on("db_list_conversations", (args) => this.listed(args.includeArchived === true))
      .on("db_last_active", () => this.lastActive)
      .on("db_create_conversation", (args) => ({
        ...this.addConversation({
          title: (args.title as string | null) ?? "New conversation",
          workspace_path: (args.workspacePath as string | null) ?? null,
          variant: (args.variant as string | null) ?? null,
        }),
      }))
      .on("db_rename_conversation", (args) => {
        this.find(args.id).title = String(args.title);
        return null;
      })
      .on("db_set_pinned", (args) => {
        this.find(args.id).pinned = args.pinned === true;
        return null;
      })
      .on("db_set_workspace", (args) => {
        this.find(args.id).workspace_path = (args.workspacePath as string | null) ?? null;
        return null;
      })
      .on("db_set_system_prompt", (args) => {
        this.find(args.id).system_prompt = (args.systemPrompt as string | null) ?? null;
        return null;
      })
      .on("db_delete_conversation", (args) => {
        this.find(args.id);
        this.conversations = this.conversations.filter((c) => c.id !== args.id);
        this.turns = this.turns.filter((t) => t.conversation_id !== args.id);
        return null;
      })
      .on("db_get_turns", (args) => {
        this.find(args.conversationId);
        return this.turns.filter((t) => t.conversation_id === args.conversationId).sort((a, b) => a.position - b.position);
      })
      .on("db_append_turn", (args) => {
        const conversation = this.find(args.conversationId);
        const ts = this.tick();
        const position = this.turns.filter((t) => t.conversation_id === conversation.id).length;
        const turn: StoredTurn = storedTurnRecord(conversation.id, position, String(args.role), String(args.content), {
          id: this.id("turn"),
          reasoning: (args.reasoning as string | null) ?? null,
          ts,
          meta_json: (args.metaJson as string | null) ?? null,
        });
        this.turns.push(turn);
        conversation.turn_count += 1;
        conversation.preview = turn.content;
        conversation.updated_at = ts;
        this.lastActive = conversation.id;
        return turn;
      })
      .on("db_delete_turn", (args) => {
        const turn = this.turns.find((t) => t.id === args.turnId);
        if (!turn) throw "db: turn not found";
        this.turns = this.turns.filter((t) => t !== turn);
        const conversation = this.find(turn.conversation_id);
        conversation.turn_count -= 1;
        return conversation.id;
      })
      .on("db_set_turn_meta", (args) => {
        const turn = this.turns.find((t) => t.id === args.turnId);
        if (!turn) throw "db: Query returned no rows";
        turn.meta_json = (args.metaJson as string | null) ?? null;
        return null;
      })
      .on("db_update_turn", (args) => {
        const turn = this.turns.find((t) => t.id === args.turnId);
        if (!turn) throw "db: Query returned no rows";
        const ts = this.tick();
        turn.content = String(args.content);
        turn.reasoning = (args.reasoning as string | null) ?? null;
        turn.meta_json = (args.metaJson as string | null) ?? null;
        turn.ts = ts;
        const conversation = this.find(turn.conversation_id);
        conversation.preview = turn.content;
        conversation.updated_at = ts;
        return ts;
      })
      .on("db_fork_conversation", (args) => {
        const turn = this.turns.find((t) => t.id === args.turnId);
        if (!turn) throw "db: turn not found";
        const fork = this.addConversation({ title: String(args.newTitle), parent_id: turn.conversation_id, fork_from_turn_id: turn.id });
        const copied = this.turns.filter((t) => t.conversation_id === turn.conversation_id && t.position <= turn.position);
        for (const t of copied) this.turns.push({ ...t, id: this.id("turn"), conversation_id: fork.id });
        fork.turn_count = copied.length;
        return { ...fork };
      })
      .on("db_search", (args) => {
        const query = String(args.query).toLowerCase();
        return this.turns
          .filter((t) => t.content.toLowerCase().includes(query))
          .slice(0, Number(args.limit ?? 50))
          .map((t) => ({
            conversation_id: t.conversation_id,
            conversation_title: this.find(t.conversation_id).title,
            turn_id: t.id,
            position: t.position,
            role: t.role,
            snippet: t.content,
            ts: t.ts,
          }));
      });
    return this;
  }
}
