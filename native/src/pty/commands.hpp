// The terminal session's rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// pty_spawn, pty_write, pty_resize and pty_kill, each on the terminal's lane.
CommandRows pty_commands();

// The session's channels: its output as text, its end of output, its exit code.
inline constexpr std::string_view kPtyDataChannel = "pty://data";
inline constexpr std::string_view kPtyEofChannel = "pty://eof";
inline constexpr std::string_view kPtyExitChannel = "pty://exit";

Seam pty_seam();

}  // namespace vantel
