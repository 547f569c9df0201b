#include "app/command_table.hpp"

#include "app/shell_ops.hpp"
#include "app/window_ops.hpp"
#include "base/contract_module.hpp"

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

Seam program_seam() {
    Seam seam = engine_seam();
    append_seam(seam, store_seam());
    append_seam(seam, pty_seam());
    append_seam(seam, workspace_seam());
    append_seam(seam, shell_seam());
    return seam;
}

namespace {

// The rows the window program serves. Only the handlers would read the
// scope, and none of them runs here.
CommandRows described_rows() {
    static const FileScope scope("/");
    return page_rows(scope, window_operations([](WindowOp) {}));
}

// Throws std::logic_error unless every record a row, channel or event names
// is declared, once, and no channel or event type is declared twice.
void check_declarations(const CommandRows& rows, const Seam& seam) {
    RecordIndex records = index_records(seam);
    for (const CommandRow& row : rows) require_declared(row.answers, records, row.name);
}

}  // namespace

ordered_json describe_program() {
    Seam seam = program_seam();
    CommandRows rows = described_rows();
    check_declarations(rows, seam);
    ordered_json description = describe_rows(rows);
    ordered_json described_seam = describe_seam(seam);
    for (auto& [key, value] : described_seam.items()) description[key] = std::move(value);
    return description;
}

std::string program_contract() {
    Seam seam = program_seam();
    CommandRows rows = described_rows();
    check_declarations(rows, seam);
    return contract_module(rows, seam);
}

}  // namespace vantel
