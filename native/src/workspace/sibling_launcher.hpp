// Starting the sibling terminal application. On macOS the system's `open`
// starts a new instance of its bundle; elsewhere its launcher command is
// started from the search path. The launcher is never waited for by the
// caller; a thread collects it when it ends, so repeated launches leave
// nothing behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantel {

class Runtime;

// The launcher's command line on this platform.
std::vector<std::string> terminal_launcher_command();

// Starts the launcher. Returns the system's error text when it cannot be started.
std::optional<std::string> launch_sibling_terminal(Runtime& runtime);

}  // namespace vantel
