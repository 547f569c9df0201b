#include "app/commands.hpp"

namespace vantel {

void bind_ws_commands(Handlers&) {}

}  // namespace vantel
