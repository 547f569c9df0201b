// Reading JSON text that comes from outside the program (the engine's lines, a
// sidecar's frames, the introspection script's output).
#pragma once

#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "base/reply.hpp"

namespace vantel {

// The depth of the messages the engine's WebSocket server sends, which are
// handed to the page as they are: deeper than the engine's other output may
// go, as these messages always have been.
inline constexpr int kMaxWsMessageDepth = 512;

// Parses the whole of `text`, by its length, as exactly one JSON value, with
// white space around it allowed and nothing else (a NUL byte included); an
// escape of a lone UTF-16 surrogate reads as U+FFFD. Returns a discarded
// value when the text is no such value, is nested deeper than `max_depth`, or
// is not valid UTF-8. `error`, when given, receives the
// reader's description of the failure.
json parse_json_value(std::string_view text, std::string* error = nullptr, int max_depth = kMaxJsonDepth);

}  // namespace vantel
