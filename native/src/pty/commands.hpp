// The terminal session's rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// pty_spawn, pty_write, pty_resize and pty_kill, each on the terminal's lane.
CommandRows pty_commands();

}  // namespace vantel
