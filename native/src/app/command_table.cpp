#include "app/command_table.hpp"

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

}  // namespace vantel
