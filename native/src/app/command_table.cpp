#include "app/command_table.hpp"

#include "app/shell_ops.hpp"
#include "app/window_ops.hpp"

#include "db/commands.hpp"
#include "engine/commands.hpp"
#include "pty/commands.hpp"
#include "workspace/commands.hpp"

namespace vantel {

CommandRows program_commands() {
    CommandRows rows = engine_commands();
    append_rows(rows, ws_commands());
    append_rows(rows, store_commands());
    append_rows(rows, pty_commands());
    append_rows(rows, workspace_commands());
    append_rows(rows, sibling_commands());
    return rows;
}

CommandRows page_rows(const FileScope& scope, CommandRows shell_rows) {
    CommandRows rows = program_commands();
    append_rows(rows, shell_operations(scope));
    append_rows(rows, std::move(shell_rows));
    return rows;
}

ordered_json describe_program() {
    // Only the handlers would read the scope, and none of them runs here.
    FileScope scope("/");
    return describe_rows(page_rows(scope, window_operations([](WindowOp) {})));
}

}  // namespace vantel
