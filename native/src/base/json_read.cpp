#include "base/json_read.hpp"

#include "base/text.hpp"

namespace vantel {

namespace {

// The code unit of a \uXXXX escape starting at `at` (the backslash), or -1.
int escape_unit(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        int digit = hex_digit_value(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool nesting_within_limit(std::string_view text, int max_depth) {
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
                if (++depth > max_depth) return false;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return true;
}

std::string replace_lone_surrogate_escapes(std::string_view text) {
    std::string out;
    // Escapes only mean something inside strings, and a backslash there always
    // starts one, so walking escape by escape inside strings is enough.
    bool in_string = false;
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\') continue;
        int unit = escape_unit(text, i);
        if (unit < 0) {
            ++i;  // a two-character escape such as \" or \\ .
            continue;
        }
        if (is_high(unit) && is_low(escape_unit(text, i + 6))) {
            i += 11;  // a whole pair
            continue;
        }
        if (is_high(unit) || is_low(unit)) {
            if (out.empty()) out.reserve(text.size());
            out.append(text.substr(copied, i - copied));
            out.append("\\ufffd");
            copied = i + 6;
        }
        i += 5;
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

json parse_whole_json_text(const std::string& text, std::string* error) {
    json value;
    if (!error) {
        // Without a caller that wants the description, the reader need not throw.
        value = json::parse(text, nullptr, false);
    } else {
        try {
            value = json::parse(text);
        } catch (const json::exception& e) {
            *error = e.what();
            return json(json::value_t::discarded);
        }
    }
    if (value.is_discarded()) return value;
    // The reader accepted the text, so a NUL byte in it can only be where it
    // stopped reading: after the value and any white space.
    if (size_t nul = text.find('\0'); nul != std::string::npos) {
        if (error)
            *error = "syntax error at byte " + std::to_string(nul + 1) +
                     ": a NUL byte after the value, where only white space may follow it";
        return json(json::value_t::discarded);
    }
    return value;
}

json parse_call_text(std::string_view text, std::string& error) {
    if (!nesting_within_limit(text)) {
        error = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
        return json(json::value_t::discarded);
    }
    return parse_whole_json_text(replace_lone_surrogate_escapes(text), &error);
}

}  // namespace vantel
