#include "engine/json_text.hpp"

namespace vantel {

json parse_json_value(std::string_view text, std::string* error, int max_depth) {
    if (!nesting_within_limit(text, max_depth)) {
        if (error) *error = "recursion limit exceeded: more than " + std::to_string(max_depth) + " levels";
        return json(json::value_t::discarded);
    }
    // An escaped half of a surrogate pair with no other half reads as U+FFFD,
    // as in the page's own calls, rather than losing the whole value.
    return parse_whole_json_text(replace_lone_surrogate_escapes(text), error);
}

}  // namespace vantel
