#include "app/commands.hpp"

namespace vantel {

void bind_sibling_commands(Handlers&) {}

}  // namespace vantel
