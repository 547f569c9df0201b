#include "app/commands.hpp"

namespace vantel {

void bind_store_commands(Handlers&) {}

}  // namespace vantel
