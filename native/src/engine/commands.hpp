// The engine link's rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// The command-line bridge, introspection and the dry-run sidecar.
CommandRows engine_commands();

// The WebSocket transport and the engine address.
CommandRows ws_commands();

// The engine link's channels, every event type with its members (those the
// bridge builds, then those only an engine's own objects carry, with the
// members the page may read of them), and the records its commands answer
// with.
Seam engine_seam();

}  // namespace vantel
