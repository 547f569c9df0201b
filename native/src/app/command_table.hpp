// The command table: every command the page may call, gathered from the rows
// each subsystem declares beside its handlers.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// Every command of the program, freshly built: each set of rows carries its
// own handler state (the window serializer), so each core builds its own.
CommandRows program_commands();

class FileScope;

// The rows the page may call: the program's commands, the shell's file, path
// and opener operations over `scope`, and `shell_rows`, the shell's own window
// operations.
CommandRows page_rows(const FileScope& scope, CommandRows shell_rows);

// Everything the program declares about its bridge besides the rows: the
// subsystems' channels, the engine's events and every record.
Seam program_seam();

// The description of every row the window program serves its page (page_rows
// with the main window's operations as window_ops.hpp declares them, as
// describe_rows writes them) and of the program's seam (describe_seam), in
// one object. The harness answers it as it is, though it serves no window
// operation itself.
ordered_json describe_program();

// The page's typed contract for the same rows and seam (contract_module).
std::string program_contract();

}  // namespace vantel
