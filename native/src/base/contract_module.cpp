#include "base/contract_module.hpp"

#include <algorithm>
#include <cctype>

namespace vantel {

namespace {

bool is_identifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    });
}

// A member's name as an object type writes it.
std::string key(std::string_view name) { return is_identifier(name) ? std::string(name) : json(name).dump(); }

std::string arg_type(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text: return "string";
        case ArgKind::OptText: return "string | null";
        case ArgKind::Bool: return "boolean";
        case ArgKind::OptBool: return "boolean | null";
        case ArgKind::U16: return "number";
        case ArgKind::OptI64: return "number | null";
        case ArgKind::Messages: return "readonly { role: string; content: string }[]";
    }
    return "unknown";
}

// One member of an object type: its name, whether it may be left out, and its type.
struct Member {
    std::string_view name;
    bool optional;
    std::string type;
};

// An object type of `members` on one line, or `empty` when there are none.
std::string object_type(const std::vector<Member>& members, std::string_view empty) {
    if (members.empty()) return std::string(empty);
    std::string text = "{ ";
    for (std::size_t i = 0; i < members.size(); ++i)
        text += (i ? "; " : "") + key(members[i].name) + (members[i].optional ? "?: " : ": ") + members[i].type;
    return text + " }";
}

std::string args_type(const std::vector<ArgSpec>& args) {
    std::vector<Member> members;
    for (const ArgSpec& arg : args) members.push_back({arg.key, arg_optional(arg.kind), arg_type(arg.kind)});
    // A command without arguments takes no key at all.
    return object_type(members, "Record<string, never>");
}

std::string fields_type(const std::vector<Field>& fields) {
    std::vector<Member> members;
    for (const Field& field : fields)
        members.push_back({field.name, field.presence == Presence::Optional, field.type.typescript()});
    // No member at all: an empty object type, whose keys are none.
    return object_type(members, "{}");
}

}  // namespace

std::string contract_module(const CommandRows& rows, const Seam& seam) {
    std::vector<const CommandRow*> sorted;
    for (const CommandRow& row : rows) sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(), [](const CommandRow* a, const CommandRow* b) { return a->name < b->name; });

    std::string out =
        "// The bridge's contract: each command with its arguments and its answer, each\n"
        "// channel with what it carries, the engine's events and the records, as the\n"
        "// native side declares them. Written by scripts/describe-bridge.sh\n"
        "// (vantel-bridge --contract): do not edit it by hand. A native test fails\n"
        "// while it differs from what the program declares.\n";

    for (const Constant& constant : seam.constants)
        out += "\nexport const " + std::string(constant.name) + " = " + constant.value.dump() + ";\n";

    for (const RecordShape& record : seam.records) {
        out += "\nexport interface " + std::string(record.name) + " {\n";
        for (const Field& field : record.fields) out += "  " + key(field.name) + ": " + field.type.typescript() + ";\n";
        out += "}\n";
    }

    out += "\n/** The arguments of each command and what it answers with. */\nexport interface Commands {\n";
    for (const CommandRow* row : sorted) {
        std::string name = row->family ? "[name: `" + std::string(row->name) + "${string}`]" : key(row->name);
        out += "  " + name + ": { args: " + args_type(row->args) + "; answer: " + row->answers.typescript() + " };\n";
    }
    out += "}\n";

    out += "\n/** What a push on each channel carries. */\nexport interface Channels {\n";
    for (const Channel& channel : seam.channels)
        out += "  " + key(channel.name) + ": " + channel.payload.typescript() + ";\n";
    out += "}\n";

    out += "\n/** Every engine event type, and who writes it. */\nexport const ENGINE_EVENT_SOURCES = {\n";
    for (const EventShape& event : seam.events)
        out += "  " + key(event.type) + ": " + (event.source == EventSource::Built ? "\"built\"" : "\"passed on\"") + ",\n";
    out += "} as const;\n";
    out += "\nexport type EngineEventType = keyof typeof ENGINE_EVENT_SOURCES;\n";
    out += "\n/** The types the native side builds and numbers; the others come only in an engine's own objects. */\n"
           "export type BuiltEngineEventType = {\n"
           "  [T in EngineEventType]: (typeof ENGINE_EVENT_SOURCES)[T] extends \"built\" ? T : never;\n"
           "}[EngineEventType];\n";
    out += "\n/**\n"
           " * The members of each event type besides `type` and `seq`: those the native\n"
           " * side writes, or, of a type only an engine writes, those the page may read\n"
           " * (optional: the engine may leave them out).\n"
           " */\n"
           "export interface EngineEventMembers {\n";
    for (const EventShape& event : seam.events) out += "  " + key(event.type) + ": " + fields_type(event.fields) + ";\n";
    out += "}\n";
    return out;
}

}  // namespace vantel
