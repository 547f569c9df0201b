// A call of a command by name through a dispatcher: the row that serves the
// name, then the dispatch, as the program's routing makes it.
#pragma once

#include <string_view>
#include <utility>

#include "base/dispatcher.hpp"

namespace vantel::testing {

// Dispatches the call and returns true, or returns false, answering nothing,
// when no row serves `name`.
inline bool dispatch_named(Dispatcher& dispatcher, std::string_view name, const json& args, Answer answer) {
    const CommandRow* row = dispatcher.find(name);
    if (!row) return false;
    dispatcher.dispatch(*row, args, std::move(answer));
    return true;
}

}  // namespace vantel::testing
