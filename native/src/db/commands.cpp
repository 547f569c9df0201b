// Binds the store's fourteen commands to the command table. Each handler
// borrows the registered DbState for its run; the commands themselves live in
// conversations.cpp, turns.cpp and search.cpp.
#include "base/commands.hpp"

#include "base/shell_handle.hpp"
#include "db/store_commands.hpp"

namespace vantel {

namespace {

using StoreCommand = Reply (*)(DbState&, const Args&);

SyncHandler lend_store(StoreCommand command) {
    return [command](CommandEnv& env, const Args& args) { return command(env.shell.state<DbState>(), args); };
}

}  // namespace

void bind_store_commands(Handlers& handlers) {
    using namespace store;
    static const std::pair<const char*, StoreCommand> kCommands[] = {
        {"db_list_conversations", db_list_conversations},
        {"db_create_conversation", db_create_conversation},
        {"db_rename_conversation", db_rename_conversation},
        {"db_set_pinned", db_set_pinned},
        {"db_set_archived", db_set_archived},
        {"db_set_workspace", db_set_workspace},
        {"db_set_system_prompt", db_set_system_prompt},
        {"db_delete_conversation", db_delete_conversation},
        {"db_last_active", db_last_active},
        {"db_get_turns", db_get_turns},
        {"db_append_turn", db_append_turn},
        {"db_delete_turn", db_delete_turn},
        {"db_fork_conversation", db_fork_conversation},
        {"db_search", db_search},
    };
    for (const auto& [name, command] : kCommands) handlers.sync[name] = lend_store(command);
}

}  // namespace vantel
