#include "app/commands.hpp"

namespace vantel {

void bind_pty_commands(Handlers&) {}

}  // namespace vantel
