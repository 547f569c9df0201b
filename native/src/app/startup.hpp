// Start-up steps shared by the window program and the headless harness.
#pragma once

#include <string>

#include "base/shell_handle.hpp"
#include "base/state_registry.hpp"

namespace vantel {

// Registers WsState, PtyState and OstrelState, in that order, with their start values.
void register_states(StateRegistry& states);

// Opens "vantel.db" in the application-data folder and registers the DbState.
// Returns the fatal message ("resolve app_data_dir: …" or "open vantel.db: …"),
// or an empty text on success.
std::string setup_hook(StateRegistry& states, const PathOrError& app_data_dir);

// `base` (the user's data folder) joined with the program's identifier.
PathOrError app_folder_under(const char* base, const char* what);

}  // namespace vantel
