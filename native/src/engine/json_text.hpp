// Reading JSON text that comes from outside the program (the engine's lines, a
// sidecar's frames, the introspection script's output).
#pragma once

#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "base/reply.hpp"

namespace vantel {

// Parses `text` as exactly one JSON value, with white space around it allowed.
// Returns a discarded value when the text is no such value, is nested deeper
// than kMaxJsonDepth, or is not valid UTF-8. `error`, when given, receives the
// reader's description of the failure.
json parse_json_value(std::string_view text, std::string* error = nullptr);

}  // namespace vantel
