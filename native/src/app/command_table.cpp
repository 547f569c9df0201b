#include "base/commands.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vantel {

namespace {

using K = ArgKind;

}  // namespace

const std::vector<CommandSpec>& command_table() {
    static const std::vector<CommandSpec> table = {
        {"ostrel_chat", {{"messages", K::Messages}, {"model", K::OptText}}, Runs::Async, Lane::None},
        {"ostrel_abort", {}, Runs::Async, Lane::None},
        {"ostrel_introspect", {}, Runs::Async, Lane::None},
        {"chat", {{"prompt", K::Text}, {"variant", K::OptText}, {"sessionId", K::OptText}}, Runs::Async, Lane::None},
        {"list_tools", {}, Runs::Async, Lane::None},
        {"list_variants", {}, Runs::Async, Lane::None},
        {"get_engine_url", {}, Runs::Async, Lane::None},
        {"set_engine_url", {{"url", K::Text}}, Runs::Async, Lane::None},
        {"start_dry_run", {{"prompt", K::Text}}, Runs::Async, Lane::None},
        {"db_list_conversations", {{"includeArchived", K::OptBool}}, Runs::Sync, Lane::Store},
        {"db_create_conversation",
         {{"title", K::OptText}, {"workspacePath", K::OptText}, {"variant", K::OptText}},
         Runs::Sync,
         Lane::Store},
        {"db_rename_conversation", {{"id", K::Text}, {"title", K::Text}}, Runs::Sync, Lane::Store},
        {"db_set_pinned", {{"id", K::Text}, {"pinned", K::Bool}}, Runs::Sync, Lane::Store},
        {"db_set_archived", {{"id", K::Text}, {"archived", K::Bool}}, Runs::Sync, Lane::Store},
        {"db_set_workspace", {{"id", K::Text}, {"workspacePath", K::OptText}}, Runs::Sync, Lane::Store},
        {"db_set_system_prompt", {{"id", K::Text}, {"systemPrompt", K::OptText}}, Runs::Sync, Lane::Store},
        {"db_delete_conversation", {{"id", K::Text}}, Runs::Sync, Lane::Store},
        {"db_last_active", {}, Runs::Sync, Lane::Store},
        {"db_get_turns", {{"conversationId", K::Text}}, Runs::Sync, Lane::Store},
        {"db_append_turn",
         {{"conversationId", K::Text},
          {"role", K::Text},
          {"content", K::Text},
          {"reasoning", K::OptText},
          {"metaJson", K::OptText}},
         Runs::Sync,
         Lane::Store},
        {"db_delete_turn", {{"turnId", K::Text}}, Runs::Sync, Lane::Store},
        {"db_fork_conversation", {{"turnId", K::Text}, {"newTitle", K::Text}}, Runs::Sync, Lane::Store},
        {"db_search", {{"query", K::Text}, {"limit", K::OptI64}}, Runs::Sync, Lane::Store},
        {"pty_spawn", {{"rows", K::U16}, {"cols", K::U16}, {"cwd", K::OptText}}, Runs::Sync, Lane::Terminal},
        {"pty_write", {{"data", K::Text}}, Runs::Sync, Lane::Terminal},
        {"pty_resize", {{"rows", K::U16}, {"cols", K::U16}}, Runs::Sync, Lane::Terminal},
        {"pty_kill", {}, Runs::Sync, Lane::Terminal},
        {"probe_url", {{"url", K::Text}}, Runs::Async, Lane::None},
        {"open_external_webview",
         {{"url", K::Text}, {"title", K::OptText}, {"reuseLabel", K::OptText}},
         Runs::Async,
         Lane::None},
        {"read_console_token", {}, Runs::Sync, Lane::Apps},
        {"launch_terminal", {}, Runs::Sync, Lane::Apps},
    };
    return table;
}

const CommandSpec* find_command(std::string_view name) {
    const auto& table = command_table();
    auto it = std::find_if(table.begin(), table.end(), [&](const CommandSpec& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

Handlers program_handlers() {
    Handlers handlers;
    bind_store_commands(handlers);
    bind_engine_commands(handlers);
    bind_ws_commands(handlers);
    bind_pty_commands(handlers);
    bind_workspace_commands(handlers);
    bind_sibling_commands(handlers);
    return handlers;
}

}  // namespace vantel
