// The store's commands as rows of the command table. Each handler
// borrows the registered DbState for its run; the commands themselves live in
// conversations.cpp, turns.cpp and search.cpp.
#include "db/commands.hpp"

#include "base/shell_handle.hpp"
#include "db/store_commands.hpp"

namespace vantel {

namespace {

using K = ArgKind;
using StoreCommand = Reply (*)(DbState&, const Args&);

CommandRow store_row(std::string_view name, std::vector<ArgSpec> args, StoreCommand command,
                     Type answers = Type::null()) {
    SyncHandler lend = [command](CommandEnv& env, const Args& args) {
        return command(env.shell.state<DbState>(), args);
    };
    return CommandRow{name, std::move(args), Lane::Store, std::move(lend)}.answering(std::move(answers));
}

}  // namespace

CommandRows store_commands() {
    using namespace store;
    const Type conversation = Type::record("Conversation");
    return {
        store_row("db_list_conversations", {{"includeArchived", K::OptBool}}, db_list_conversations,
                  Type::list(conversation)),
        store_row("db_create_conversation",
                  {{"title", K::OptText}, {"workspacePath", K::OptText}, {"variant", K::OptText}},
                  db_create_conversation, conversation),
        store_row("db_rename_conversation", {{"id", K::Text}, {"title", K::Text}}, db_rename_conversation),
        store_row("db_set_pinned", {{"id", K::Text}, {"pinned", K::Bool}}, db_set_pinned),
        store_row("db_set_archived", {{"id", K::Text}, {"archived", K::Bool}}, db_set_archived),
        store_row("db_set_workspace", {{"id", K::Text}, {"workspacePath", K::OptText}}, db_set_workspace),
        store_row("db_set_system_prompt", {{"id", K::Text}, {"systemPrompt", K::OptText}}, db_set_system_prompt),
        store_row("db_delete_conversation", {{"id", K::Text}}, db_delete_conversation),
        // The conversation whose turn was written last, if any.
        store_row("db_last_active", {}, db_last_active, Type::text().or_null()),
        store_row("db_get_turns", {{"conversationId", K::Text}}, db_get_turns, Type::list(Type::record("StoredTurn"))),
        store_row("db_append_turn",
                  {{"conversationId", K::Text},
                   {"role", K::Text},
                   {"content", K::Text},
                   {"reasoning", K::OptText},
                   {"metaJson", K::OptText}},
                  db_append_turn, Type::record("StoredTurn")),
        // Answers the id of the conversation the turn belonged to.
        store_row("db_delete_turn", {{"turnId", K::Text}}, db_delete_turn, Type::text()),
        store_row("db_set_turn_meta", {{"turnId", K::Text}, {"metaJson", K::OptText}}, db_set_turn_meta),
        // Rewrites a turn's text, reasoning and meta in place; answers its new time.
        store_row("db_update_turn",
                  {{"turnId", K::Text}, {"content", K::Text}, {"reasoning", K::OptText}, {"metaJson", K::OptText}},
                  db_update_turn, Type::i64()),
        store_row("db_fork_conversation", {{"turnId", K::Text}, {"newTitle", K::Text}}, db_fork_conversation,
                  conversation),
        // A search starts on the store's lane, so it sees every store command
        // sent before it, and runs beside it, so it never holds the ones sent
        // after; `caller` names whose older search it supersedes.
        CommandRow{"db_search", {{"query", K::Text}, {"limit", K::OptI64}, {"caller", K::OptText}}, Lane::Store,
                   AsyncHandler([](CommandEnv env, Args args, Answer answer) {
                       db_search_beside(env.shell.state<DbState>(), args, std::move(answer));
                   })}
            .answering(Type::list(Type::record("SearchHit"))),
    };
}

}  // namespace vantel
