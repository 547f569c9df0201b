// The engine link's rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// The command-line bridge, introspection and the dry-run sidecar.
CommandRows engine_commands();

// The WebSocket transport and the engine address.
CommandRows ws_commands();

}  // namespace vantel
