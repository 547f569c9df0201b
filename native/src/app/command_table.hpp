// The command table: every command the page may call, gathered from the rows
// each subsystem declares beside its handlers.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// Every command of the program, freshly built: each set of rows carries its
// own handler state (the window serializer), so each core builds its own.
CommandRows program_commands();

}  // namespace vantel
