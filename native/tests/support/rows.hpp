// A subsystem's command rows looked up by name, for tests that call the
// handlers directly, without a dispatcher.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/commands.hpp"

namespace vantel::testing {

inline const CommandRow& row_named(const CommandRows& rows, std::string_view name) {
    const CommandRow* row = find_row(rows, name);
    if (!row) throw std::logic_error("no command row " + std::string(name));
    return *row;
}

inline const SyncHandler& sync_handler(const CommandRows& rows, std::string_view name) {
    return std::get<SyncHandler>(row_named(rows, name).handler);
}

inline const AsyncHandler& async_handler(const CommandRows& rows, std::string_view name) {
    return std::get<AsyncHandler>(row_named(rows, name).handler);
}

}  // namespace vantel::testing
