#include "app/commands.hpp"

namespace vantel {

void bind_engine_commands(Handlers&) {}

}  // namespace vantel
