// What crosses the bridge besides the commands' arguments, declared as data:
// the type of each command's answer, each channel's payload, the engine's
// events with their members, and the records the commands answer with. The
// subsystems declare their own beside the code that writes them; the program's
// description gathers them, and the page's typed contract is generated from
// that description, so a name or a member is written once on this side.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/reply.hpp"

namespace vantel {

struct RecordShape;

// The records a value may name, by name.
using RecordIndex = std::map<std::string_view, const RecordShape*, std::less<>>;

// The type of a value on the bridge.
class Type {
public:
    enum class Kind { Null, Text, Bool, U16, I64, U64, F64, Object, Any, Record, List, Texts };

    static Type null() { return Type(Kind::Null); }
    static Type text() { return Type(Kind::Text); }
    static Type boolean() { return Type(Kind::Bool); }
    static Type u16() { return Type(Kind::U16); }
    static Type i64() { return Type(Kind::I64); }
    static Type u64() { return Type(Kind::U64); }
    // A double, written with a decimal point.
    static Type f64() { return Type(Kind::F64); }
    // An object whose members nothing here declares.
    static Type object() { return Type(Kind::Object); }
    // Any JSON value: what the engine or a server wrote, passed on unchanged.
    static Type any() { return Type(Kind::Any); }
    static Type record(std::string_view name);
    static Type list(Type element);
    // One of a fixed set of texts.
    static Type one_of(std::vector<std::string_view> texts);

    // The same type, or null.
    Type or_null() const;

    Kind kind() const { return m_kind; }
    bool nullable() const { return m_nullable; }
    std::string_view record_name() const { return m_name; }
    // A list's element type; null for every other kind.
    const Type* element() const { return m_element.empty() ? nullptr : &m_element.front(); }

    // The spelling of the description: "string", "boolean", "u16", "i64",
    // "u64", "f64", "object", "any", "null", a record's name, "T[]",
    // "\"a\" | \"b\"", each with " | null" when it may be null.
    std::string describe() const;
    // The same type as the page's TypeScript writes it.
    std::string typescript() const;
    // Why `value` is not of this type, or "" when it is. Members of records
    // are checked against `records`; a record's members must be exactly its
    // declared ones, in declared order.
    std::string mismatch(const ordered_json& value, const RecordIndex& records) const;
    std::string mismatch(const json& value, const RecordIndex& records) const;

private:
    explicit Type(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    bool m_nullable = false;
    std::string_view m_name;
    std::vector<Type> m_element;
    std::vector<std::string_view> m_texts;
};

// Whether a member is always written, or may be left out (by engines whose
// objects the program passes on).
enum class Presence { Always, Optional };

struct Field {
    std::string_view name;
    Type type;
    Presence presence = Presence::Always;
};

// A record the native side writes, its members in the order it writes them.
struct RecordShape {
    std::string_view name;
    std::vector<Field> fields;
};

using RecordShapes = std::vector<RecordShape>;

// A channel of pushes to the pages and what each push carries.
struct Channel {
    std::string_view name;
    Type payload;
};

using Channels = std::vector<Channel>;

// Who writes an engine event: the native side, numbering it, or only an
// engine whose own objects are passed on, of which the page may read some
// members.
enum class EventSource { Built, PassedOn };

// One engine event type and its members besides `type` and `seq`.
struct EventShape {
    std::string_view type;
    EventSource source;
    std::vector<Field> fields;
};

using EventShapes = std::vector<EventShape>;

// A value the page must use as this side does, such as the title a new
// conversation gets. Its name is the page's, in capitals.
struct Constant {
    std::string_view name;
    json value;
};

// Everything the program declares about its bridge besides the command rows.
struct Seam {
    Channels channels;
    EventShapes events;
    RecordShapes records;
    std::vector<Constant> constants;
};

// Appends `more` to `seam`.
void append_seam(Seam& seam, Seam more);

// The records of `seam` by name. Throws std::logic_error for a record,
// channel or event type declared twice, or a type naming a record that is not
// declared.
RecordIndex index_records(const Seam& seam);

// Throws std::logic_error, naming `where`, when `type` names a record that
// `records` lacks.
void require_declared(const Type& type, const RecordIndex& records, std::string_view where);

// {channels: [{name, payload}], events: [{type, source, fields: [{name, type,
// optional}]}], records: [{name, fields: [{name, type}]}], constants: [{name,
// value}]}, each list in declared order.
ordered_json describe_seam(const Seam& seam);

// Why the members of `event` (one object of the event channel) are not those
// its type declares, or "" when they are. A built event carries `type`, `seq`
// and exactly its declared members, in ascending order of their names.
std::string event_mismatch(const json& event, const EventShapes& events, const RecordIndex& records);

}  // namespace vantel
