/*
 * Checks JSON values against the declared bridge types and spells those types for the description
 * and for the page's TypeScript. Type's factories build a tree of kinds, and mismatch, describe
 * and typescript hand that tree to the shared helpers below. The helpers walk lists element by
 * element and records field by field, looking record names up in a RecordIndex. index_records
 * builds that index from a Seam and throws on duplicates or undeclared names, so it runs before
 * checks whose types name records. event_mismatch adds the event rules (type, seq, allowed
 * members) on top of the same field checks.
 */
#include "base/contract.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace vantel {

namespace {

// The kind of a JSON value, in the words of the mismatch texts.
template <class Json>
std::string value_kind(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "a boolean";
    // Unsigned is tested before the integer test, which is also true for unsigned numbers, so the
    // integers that reach the next line are the signed ones.
    if (value.is_number_unsigned()) return "an unsigned integer";
    if (value.is_number_integer()) return "a negative integer";
    if (value.is_number_float()) return "a floating number";
    if (value.is_string()) return "a string";
    if (value.is_array()) return "a list";
    return "an object";
}

template <class Json>
std::string record_mismatch(const RecordShape& shape, const Json& value, const RecordIndex& records) {
    if (!value.is_object()) return "is " + value_kind(value) + ", not " + std::string(shape.name);
    std::vector<std::string> names;
    // json keeps its members sorted by key, while ordered_json keeps the order they were inserted
    // in, so this list's order depends on which of the two `Json` is.
    for (auto it = value.begin(); it != value.end(); ++it) names.push_back(it.key());
    std::vector<std::string> declared;
    for (const Field& field : shape.fields) declared.emplace_back(field.name);
    // A sorted object cannot keep the declared order; it must still hold the
    // same members.
    if constexpr (std::is_same_v<Json, json>) {
        // With plain json the members arrive sorted, so the declared names are sorted too, and
        // only the set of names is compared. ordered_json is compared in declared order.
        std::sort(declared.begin(), declared.end());
    }
    // Example: {"b":1,"a":2} as ordered_json against a record declaring a, b gives "has the
    // members b a where R declares a b".
    if (names != declared) {
        std::string text = "has the members";
        for (const auto& name : names) text += " " + name;
        text += " where " + std::string(shape.name) + " declares";
        for (const auto& name : declared) text += " " + name;
        return text;
    }
    for (const Field& field : shape.fields) {
        std::string why = field.type.mismatch(value.at(std::string(field.name)), records);
        // The first failing field is reported with its name as a path prefix, such as ".id is a
        // string, not u64". Nested failures chain, such as ".items[0].name ...".
        if (!why.empty()) return "." + std::string(field.name) + " " + why;
    }
    return "";
}

template <class Json>
std::string type_mismatch(const Type& type, const Json& value, const RecordIndex& records,
                          const std::vector<Type>& element, const std::vector<std::string_view>& texts) {
    // Null passes any nullable type, and also Null and Any, which or_null never marks nullable
    // because they already admit null.
    if (value.is_null() && (type.nullable() || type.kind() == Type::Kind::Null || type.kind() == Type::Kind::Any))
        return "";
    auto expect = [&](bool fits) { return fits ? std::string() : "is " + value_kind(value) + ", not " + type.describe(); };
    switch (type.kind()) {
        case Type::Kind::Null: return expect(value.is_null());
        case Type::Kind::Text: return expect(value.is_string());
        case Type::Kind::Bool: return expect(value.is_boolean());
        case Type::Kind::U16:
            // Example: 70000 is unsigned but over the limit, so the result is "is an unsigned
            // integer, not u16". A negative number fails the unsigned test first.
            return expect(value.is_number_unsigned() && value.template get<std::uint64_t>() <= 65535);
        // is_number_integer is true for unsigned values too, so both signed and unsigned integers
        // fit I64.
        case Type::Kind::I64: return expect(value.is_number_integer());
        case Type::Kind::U64: return expect(value.is_number_unsigned());
        case Type::Kind::F64: return expect(value.is_number_float());
        case Type::Kind::Object: return expect(value.is_object());
        case Type::Kind::Any: return "";
        case Type::Kind::Texts:
            if (!value.is_string()) return expect(false);
            // A string outside the set is quoted in the text. "c" against one_of({"a","b"}) gives
            // is "c", not "a" | "b".
            return std::find(texts.begin(), texts.end(), value.template get<std::string>()) != texts.end()
                       ? ""
                       : "is " + value.dump() + ", not " + type.describe();
        case Type::Kind::List: {
            if (!value.is_array()) return expect(false);
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Type::list stores exactly one element type, so front() exists. The call goes
                // back through the public mismatch, which keeps the same Json flavour.
                std::string why = element.front().mismatch(value[i], records);
                if (!why.empty()) return "[" + std::to_string(i) + "] " + why;
            }
            return "";
        }
        case Type::Kind::Record: {
            auto it = records.find(type.record_name());
            // An undeclared record name is reported before the value's own shape is looked at.
            if (it == records.end()) return "names the record " + std::string(type.record_name()) + ", which is not declared";
            if (!value.is_object()) return expect(false);
            return record_mismatch(*it->second, value, records);
        }
    }
    // Reached only for a kind that no case handles.
    return "is of no known type";
}

std::string base_spelling(const Type& type, const std::vector<Type>& element,
                          const std::vector<std::string_view>& texts, bool typescript) {
    switch (type.kind()) {
        case Type::Kind::Null: return "null";
        case Type::Kind::Text: return "string";
        case Type::Kind::Bool: return "boolean";
        case Type::Kind::U16: return typescript ? "number" : "u16";
        case Type::Kind::I64: return typescript ? "number" : "i64";
        case Type::Kind::U64: return typescript ? "number" : "u64";
        case Type::Kind::F64: return typescript ? "number" : "f64";
        // With `typescript` true, all four numeric kinds become "number", so the page cannot tell
        // u16 from f64 by this spelling alone.
        case Type::Kind::Object: return typescript ? "Record<string, unknown>" : "object";
        case Type::Kind::Any: return typescript ? "unknown" : "any";
        case Type::Kind::Record: return std::string(type.record_name());
        case Type::Kind::List: {
            const Type& of = element.front();
            std::string inner = typescript ? of.typescript() : of.describe();
            // A nullable or union element is wrapped so that [] applies to the whole union.
            // list(text().or_null()) spells "(string | null)[]", not "string | null[]".
            bool compound = of.nullable() || of.kind() == Type::Kind::Texts;
            return (compound ? "(" + inner + ")" : inner) + "[]";
        }
        case Type::Kind::Texts: {
            std::string text;
            // Each text is written as a JSON string literal, so quotes and escapes match the
            // page's spelling, and the texts are joined by " | ".
            for (std::string_view t : texts) text += (text.empty() ? "" : " | ") + json(t).dump();
            return text;
        }
    }
    return "unknown";
}

}  // namespace

Type Type::record(std::string_view name) {
    Type type(Kind::Record);
    type.m_name = name;
    return type;
}

Type Type::list(Type element) {
    Type type(Kind::List);
    type.m_element.push_back(std::move(element));
    return type;
}

Type Type::one_of(std::vector<std::string_view> texts) {
    Type type(Kind::Texts);
    type.m_texts = std::move(texts);
    return type;
}

Type Type::or_null() const {
    Type type = *this;
    // Null and Any are left as they are, so their description never reads "null | null" or "any |
    // null".
    if (m_kind != Kind::Null && m_kind != Kind::Any) type.m_nullable = true;
    return type;
}

std::string Type::describe() const {
    std::string text = base_spelling(*this, m_element, m_texts, false);
    return m_nullable ? text + " | null" : text;
}

std::string Type::typescript() const {
    std::string text = base_spelling(*this, m_element, m_texts, true);
    return m_nullable ? text + " | null" : text;
}

std::string Type::mismatch(const ordered_json& value, const RecordIndex& records) const {
    return type_mismatch(*this, value, records, m_element, m_texts);
}

std::string Type::mismatch(const json& value, const RecordIndex& records) const {
    return type_mismatch(*this, value, records, m_element, m_texts);
}

void require_declared(const Type& type, const RecordIndex& records, std::string_view where) {
    // Lists are unwrapped down to their innermost element before the record check. Texts and
    // scalar kinds need no declaration.
    if (const Type* element = type.element()) return require_declared(*element, records, where);
    if (type.kind() == Type::Kind::Record && !records.contains(type.record_name()))
        throw std::logic_error(std::string(where) + " names the record " + std::string(type.record_name()) +
                               ", which is not declared");
}

void append_seam(Seam& seam, Seam more) {
    // Entries are moved to the end of each list, keeping both seams' order, which the description
    // preserves.
    for (auto& channel : more.channels) seam.channels.push_back(std::move(channel));
    for (auto& event : more.events) seam.events.push_back(std::move(event));
    for (auto& record : more.records) seam.records.push_back(std::move(record));
    for (auto& constant : more.constants) seam.constants.push_back(std::move(constant));
}

// The index holds pointers into seam.records and views of their names, so `seam` must outlive it
// and its records must not be added to or moved while it is used.
RecordIndex index_records(const Seam& seam) {
    RecordIndex index;
    for (const RecordShape& record : seam.records) {
        // A record declared twice is rejected before any type is checked.
        if (!index.emplace(record.name, &record).second)
            throw std::logic_error("record declared twice: " + std::string(record.name));
    }
    std::set<std::string_view> channels, events;
    for (const Channel& channel : seam.channels)
        if (!channels.insert(channel.name).second)
            throw std::logic_error("channel declared twice: " + std::string(channel.name));
    for (const EventShape& event : seam.events)
        if (!events.insert(event.type).second)
            throw std::logic_error("event type declared twice: " + std::string(event.type));
    // References are checked only after every record is indexed, so a record may name one that is
    // declared after it.
    for (const RecordShape& record : seam.records)
        for (const Field& field : record.fields) require_declared(field.type, index, record.name);
    for (const EventShape& event : seam.events)
        for (const Field& field : event.fields) require_declared(field.type, index, event.type);
    for (const Channel& channel : seam.channels) require_declared(channel.payload, index, channel.name);
    return index;
}

ordered_json describe_seam(const Seam& seam) {
    auto fields_of = [](const std::vector<Field>& fields, bool with_presence) {
        ordered_json list = ordered_json::array();
        for (const Field& field : fields) {
            ordered_json entry{{"name", field.name}, {"type", field.type.describe()}};
            // Only events say whether a field is optional. Record fields are described without it,
            // whatever their presence.
            if (with_presence) entry["optional"] = field.presence == Presence::Optional;
            list.push_back(std::move(entry));
        }
        return list;
    };
    ordered_json channels = ordered_json::array();
    for (const Channel& channel : seam.channels)
        channels.push_back(ordered_json{{"name", channel.name}, {"payload", channel.payload.describe()}});
    ordered_json events = ordered_json::array();
    for (const EventShape& event : seam.events)
        events.push_back(ordered_json{{"type", event.type},
                                      {"source", event.source == EventSource::Built ? "built" : "passed on"},
                                      {"fields", fields_of(event.fields, true)}});
    ordered_json records = ordered_json::array();
    for (const RecordShape& record : seam.records)
        records.push_back(ordered_json{{"name", record.name}, {"fields", fields_of(record.fields, false)}});
    ordered_json constants = ordered_json::array();
    for (const Constant& constant : seam.constants)
        constants.push_back(ordered_json{{"name", constant.name}, {"value", constant.value}});
    return ordered_json{{"channels", std::move(channels)},
                        {"events", std::move(events)},
                        {"records", std::move(records)},
                        {"constants", std::move(constants)}};
}

std::string event_mismatch(const json& event, const EventShapes& events, const RecordIndex& records) {
    if (!event.is_object()) return "is " + value_kind(event) + ", not an event";
    auto type = event.find("type");
    if (type == event.end() || !type->is_string()) return "has no type";
    auto shape = std::find_if(events.begin(), events.end(),
                              [&](const EventShape& s) { return s.type == type->get_ref<const std::string&>(); });
    if (shape == events.end()) return "is of the undeclared type " + type->get<std::string>();
    // The allowed members are `type`, plus `seq` for built events, plus the declared fields.
    // Passed-on events may not carry `seq` unless they declare it.
    std::set<std::string> declared{"type"};
    if (shape->source == EventSource::Built) declared.insert("seq");
    for (const Field& field : shape->fields) declared.insert(std::string(field.name));
    std::set<std::string> present;
    for (auto it = event.begin(); it != event.end(); ++it) present.insert(it.key());
    // std::set walks its names in sorted order, so when several members are undeclared, the one
    // reported is the first by name.
    for (const auto& name : present)
        if (!declared.contains(name)) return std::string(shape->type) + " has the undeclared member " + name;
    for (const Field& field : shape->fields) {
        auto member = event.find(std::string(field.name));
        if (member == event.end()) {
            // An absent optional field is skipped; an absent field that must always be there fails
            // at once.
            if (field.presence == Presence::Always)
                return std::string(shape->type) + " lacks its member " + std::string(field.name);
            continue;
        }
        std::string why = field.type.mismatch(*member, records);
        if (!why.empty()) return std::string(shape->type) + "." + std::string(field.name) + " " + why;
    }
    if (shape->source == EventSource::Built) {
        auto seq = event.find("seq");
        // Checked after the fields, so a field error is reported before a missing number. A seq of
        // -1 or 3.0 counts as no number, since it is not an unsigned integer.
        if (seq == event.end() || !seq->is_number_unsigned()) return std::string(shape->type) + " has no number";
    }
    return "";
}

}  // namespace vantel
