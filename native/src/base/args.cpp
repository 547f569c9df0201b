// Conversion of a call's JSON arguments by the command table's types. The causes
// read like the JSON reader's own messages: what was found, what was expected.
#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "base/commands.hpp"

namespace vantel {

namespace {

// How an unexpected value is named in a cause: its kind and, for scalars, the value.
std::string describe(const json& v) {
    // Scalars show their value, e.g. 5 gives "integer `5`" and true gives "boolean `true`"; arrays
    // and objects are named only by kind.
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string " + to_text(v);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

// Thrown by the readers below and caught only in extract_args, which prefixes the cause with the
// argument and command names.
struct Failure {
    std::string cause;
};

// invalid_type(5, "a string") gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string read_string(const json& v, std::string_view expected = "a string") {
    if (!v.is_string()) throw Failure{invalid_type(v, expected)};
    return v.get<std::string>();
}

// Accepts a message as an object with string fields `role` and `content` (other fields ignored) or
// as a two-element array of strings; `role` is checked first in both forms.
Message read_message(const json& v) {
    if (v.is_object()) {
        auto role = v.find("role");
        auto content = v.find("content");
        if (role == v.end()) throw Failure{"missing field `role`"};
        Message m;
        m.role = read_string(*role);
        if (content == v.end()) throw Failure{"missing field `content`"};
        m.content = read_string(*content);
        return m;
    }
    if (v.is_array()) {
        // Elements are read in order before the count is judged, so a
        // wrong-typed role is reported as such even in a too-long array.
        auto element = [&](size_t i) {
            // The missing index is reported as the length: ["user"] gives "invalid length 1,
            // expected struct Message with 2 elements".
            if (i >= v.size())
                throw Failure{"invalid length " + std::to_string(i) + ", expected struct Message with 2 elements"};
            return read_string(v[i]);
        };
        Message m;
        m.role = element(0);
        m.content = element(1);
        // Three strings give "invalid length 3, expected fewer elements in array".
        if (v.size() > 2)
            throw Failure{"invalid length " + std::to_string(v.size()) + ", expected fewer elements in array"};
        return m;
    }
    throw Failure{invalid_type(v, "struct Message")};
}

// One case per ArgKind; the optional kinds turn JSON null into std::monostate, which the Args
// accessors read as no value.
ArgValue convert(ArgKind kind, const json& v) {
    switch (kind) {
        case ArgKind::Text: return read_string(v);
        case ArgKind::OptText:
            if (v.is_null()) return std::monostate{};
            return read_string(v);
        case ArgKind::Bool:
        // Shared code; only OptBool lets null through.
        case ArgKind::OptBool:
            if (kind == ArgKind::OptBool && v.is_null()) return std::monostate{};
            if (!v.is_boolean()) throw Failure{invalid_type(v, "a boolean")};
            return v.get<bool>();
        case ArgKind::U16:
            if (v.is_number_unsigned() || v.is_number_integer()) {
                // is_number_integer holds for signed and unsigned values alike, so only a signed
                // negative passes this test; -1 and 70000 both give "invalid value: ..., expected
                // u16", while a float such as 3.0 is an invalid type.
                bool negative = v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() < 0;
                if (negative || v.get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max())
                    throw Failure{"invalid value: " + describe(v) + ", expected u16"};
                return static_cast<std::uint16_t>(v.get<std::uint64_t>());
            }
            throw Failure{invalid_type(v, "u16")};
        case ArgKind::OptI64:
            if (v.is_null()) return std::monostate{};
            if (v.is_number_unsigned()) {
                // Unsigned values above the i64 maximum, such as 9223372036854775808, are rejected
                // rather than wrapped.
                if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    throw Failure{"invalid value: " + describe(v) + ", expected i64"};
                return static_cast<std::int64_t>(v.get<std::uint64_t>());
            }
            if (v.is_number_integer()) return v.get<std::int64_t>();
            throw Failure{invalid_type(v, "i64")};
        case ArgKind::Messages: {
            if (!v.is_array()) throw Failure{invalid_type(v, "a sequence")};
            std::vector<Message> list;
            list.reserve(v.size());
            // The first bad element's failure ends the whole conversion.
            for (const auto& item : v) list.push_back(read_message(item));
            return list;
        }
    }
    throw Failure{"unsupported argument type"};
}

}  // namespace

// Only these kinds may be absent from a call's arguments.
bool arg_optional(ArgKind kind) {
    return kind == ArgKind::OptText || kind == ArgKind::OptBool || kind == ArgKind::OptI64;
}

// Walks the row's declared arguments in order and stops at the first failure; keys the row does
// not declare are ignored, and a non-object `raw` treats every argument as absent.
std::variant<Args, std::string> extract_args(const CommandRow& command, const json& raw) {
    Args args;
    for (const auto& arg : command.args) {
        auto error = [&](const std::string& cause) {
            return "invalid args `" + std::string(arg.key) + "` for command `" + std::string(command.name) +
                   "`: " + cause;
        };
        const json* value = nullptr;
        if (raw.is_object()) {
            auto it = raw.find(arg.key);
            if (it != raw.end()) value = &*it;
        }
        if (value == nullptr) {
            if (arg_optional(arg.kind)) {
                // Stored even when absent, so that at() finds every declared key and the optional
                // accessors answer nullopt.
                args.set(arg.key, std::monostate{});
                continue;
            }
            // e.g. "invalid args `id` for command `open`: command open missing required key id".
            return error("command " + std::string(command.name) + " missing required key " + std::string(arg.key));
        }
        try {
            args.set(arg.key, convert(arg.kind, *value));
        } catch (const Failure& f) {
            return error(f.cause);
        }
    }
    return args;
}

// Throws for a key that extract_args never set, that is, one the row does not declare.
const ArgValue& Args::at(std::string_view key) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) throw std::logic_error("argument not in the command's list: " + std::string(key));
    return it->second;
}

// std::get throws std::bad_variant_access when the accessor does not match the argument's kind.
const std::string& Args::text(std::string_view key) const { return std::get<std::string>(at(key)); }

std::optional<std::string> Args::opt_text(std::string_view key) const {
    const auto& v = at(key);
    // monostate marks an optional argument that was null or absent.
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::string>(v);
}

bool Args::boolean(std::string_view key) const { return std::get<bool>(at(key)); }

std::optional<bool> Args::opt_bool(std::string_view key) const {
    const auto& v = at(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<bool>(v);
}

std::uint16_t Args::u16(std::string_view key) const { return std::get<std::uint16_t>(at(key)); }

std::optional<std::int64_t> Args::opt_i64(std::string_view key) const {
    const auto& v = at(key);
    if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
    return std::get<std::int64_t>(v);
}

const std::vector<Message>& Args::messages(std::string_view key) const {
    return std::get<std::vector<Message>>(at(key));
}

void append_rows(CommandRows& rows, CommandRows more) {
    // Moves the rows of `more` onto the end, keeping their order.
    rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

const CommandRow* find_row(const CommandRows& rows, std::string_view name) {
    // Linear search; when names repeat the first row wins, and nullptr means no row has the name.
    auto it = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& row) { return row.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

}  // namespace vantel
