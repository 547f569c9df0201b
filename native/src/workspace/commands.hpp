// The workspace services' rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// The embeddability probe and the windows that show outside pages. The rows
// of one call share one serializer of window jobs.
CommandRows workspace_commands();

// The sibling applications: the console's token and the terminal's launch.
CommandRows sibling_commands();

// The probe's verdict, the record `probe_url` answers with.
Seam workspace_seam();

}  // namespace vantel
