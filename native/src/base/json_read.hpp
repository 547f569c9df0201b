// Reading JSON text handed to the program: the depth every reader accepts,
// and the arguments of a call from a page or the command stream.
#pragma once

#include <string>
#include <string_view>

#include "base/reply.hpp"

namespace vantel {

// The deepest nesting of arrays and objects accepted. Writing a value back out
// recurses once per level, so a line of a million brackets must not get that
// far; the limit is the one common JSON readers apply by default.
inline constexpr int kMaxJsonDepth = 128;

// Whether no array or object in `text` is nested deeper than `max_depth`,
// counting brackets outside strings. Stops as soon as the limit is passed.
bool nesting_within_limit(std::string_view text, int max_depth = kMaxJsonDepth);

// `text` with every \u escape of a lone UTF-16 surrogate (one not paired with
// its other half in the next escape) written as \ufffd instead. A page's
// JSON.stringify writes such escapes for a string cut inside a pair, and the
// reader would refuse the whole text for them.
std::string replace_lone_surrogate_escapes(std::string_view text);

// Parses `text`, read by its length, as exactly one JSON value with nothing
// but white space around it. The JSON reader takes a NUL byte for the end of
// its input, so that a value followed by a NUL and then anything at all would
// read as the value alone; a NUL byte stands nowhere in JSON text (in a string
// it must be escaped), so a text that holds one is refused. Returns a
// discarded value when the text is no such value; `error`, when given, then
// receives why.
json parse_whole_json_text(const std::string& text, std::string* error = nullptr);

// Parses the JSON text of a call's arguments or a request line: nested no
// deeper than kMaxJsonDepth, lone surrogate escapes read as U+FFFD. Returns a
// discarded value when the text is no JSON value; `error` then receives why.
json parse_call_text(std::string_view text, std::string& error);

}  // namespace vantel
