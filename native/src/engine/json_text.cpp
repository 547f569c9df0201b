#include "engine/json_text.hpp"

namespace vantel {

json parse_json_value(std::string_view text, std::string* error, int max_depth) {
    if (!nesting_within_limit(text, max_depth)) {
        if (error) *error = "recursion limit exceeded: more than " + std::to_string(max_depth) + " levels";
        return json(json::value_t::discarded);
    }
    // Without a caller that wants the description, the reader need not throw.
    if (!error) return json::parse(text, nullptr, false);
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        if (error) *error = e.what();
        return json(json::value_t::discarded);
    }
}

}  // namespace vantel
