// The conversation store's rows of the command table.
#pragma once

#include "base/commands.hpp"

namespace vantel {

// The store commands, each on the store's lane.
CommandRows store_commands();

// The records the store answers with, and the title a new conversation gets.
Seam store_seam();

}  // namespace vantel
