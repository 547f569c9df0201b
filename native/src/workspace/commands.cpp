#include "app/commands.hpp"

namespace vantel {

void bind_workspace_commands(Handlers&) {}

}  // namespace vantel
