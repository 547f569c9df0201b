#include "engine/json_text.hpp"

namespace vantel {

namespace {

// The deepest nesting in `text`, counting brackets outside strings. Stops as
// soon as the limit is passed.
bool nesting_within_limit(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth) return false;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return true;
}

}  // namespace

json parse_json_value(std::string_view text, std::string* error) {
    if (!nesting_within_limit(text)) {
        if (error) *error = "recursion limit exceeded: more than " + std::to_string(kMaxJsonDepth) + " levels";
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
