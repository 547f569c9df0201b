// The engine-link commands of the command-line bridge, introspection and the
// dry-run sidecar.
#include "base/commands.hpp"
#include "engine/bridge.hpp"
#include "engine/dry_run.hpp"
#include "engine/introspect.hpp"

namespace vantel {

void bind_engine_commands(Handlers& handlers) {
    handlers.async["ostrel_chat"] = ostrel_chat;
    handlers.async["ostrel_abort"] = ostrel_abort;
    handlers.async["ostrel_introspect"] = ostrel_introspect;
    handlers.async["start_dry_run"] = start_dry_run;
}

}  // namespace vantel
