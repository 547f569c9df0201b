// The engine-link commands of the command-line bridge, introspection and the
// dry-run sidecar.
#include "engine/commands.hpp"

#include "engine/bridge.hpp"
#include "engine/dry_run.hpp"
#include "engine/introspect.hpp"

namespace vantel {

CommandRows engine_commands() {
    using K = ArgKind;
    return {
        {"ostrel_chat", {{"messages", K::Messages}, {"model", K::OptText}}, Lane::None, AsyncHandler(ostrel_chat)},
        // Whether a run was there to stop.
        CommandRow{"ostrel_abort", {}, Lane::None, AsyncHandler(ostrel_abort)}.answering(Type::boolean()),
        CommandRow{"ostrel_introspect", {}, Lane::None, AsyncHandler(ostrel_introspect)}.answering(
            Type::record("Introspection")),
        {"start_dry_run", {{"prompt", K::Text}}, Lane::None, AsyncHandler(start_dry_run)},
    };
}

}  // namespace vantel
