// The rows described as data, for the page's side of the bridge to be checked
// against. Every name here is read from a row's own declaration; a kind,
// lane or caller added to the rows fails to compile until it is named here.
#include <algorithm>

#include "base/commands.hpp"

namespace vantel {

namespace {

// The argument's type as the page writes it: what the converter accepts.
std::string_view type_name(ArgKind kind) {
    switch (kind) {
        case ArgKind::Text:
        case ArgKind::OptText: return "string";
        case ArgKind::Bool:
        case ArgKind::OptBool: return "boolean";
        case ArgKind::U16: return "u16";
        case ArgKind::OptI64: return "i64";
        case ArgKind::Messages: return "messages";
    }
    return "unknown";
}

std::string_view lane_name(Lane lane) {
    switch (lane) {
        case Lane::None: return "none";
        case Lane::Store: return "store";
        case Lane::Terminal: return "terminal";
        case Lane::Apps: return "apps";
        case Lane::Files: return "files";
        case Lane::Caller: return "caller";
    }
    return "unknown";
}

std::string_view callers_name(Callers callers) {
    switch (callers) {
        case Callers::AnyPage: return "any page";
        case Callers::MainWindow: return "main window";
    }
    return "unknown";
}

}  // namespace

ordered_json describe_rows(const CommandRows& rows) {
    std::vector<const CommandRow*> sorted;
    for (const CommandRow& row : rows) sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(), [](const CommandRow* a, const CommandRow* b) { return a->name < b->name; });
    ordered_json commands = ordered_json::array();
    for (const CommandRow* row : sorted) {
        ordered_json args = ordered_json::array();
        for (const ArgSpec& arg : row->args)
            args.push_back(
                ordered_json{{"key", arg.key}, {"type", type_name(arg.kind)}, {"optional", arg_optional(arg.kind)}});
        commands.push_back(ordered_json{{"name", row->name},
                            {"args", std::move(args)},
                            {"lane", lane_name(row->lane)},
                            {"runs", row->runs() == Runs::Async ? "async" : "sync"},
                            {"callers", callers_name(row->callers)},
                            {"family", row->family},
                            {"answers", row->answers.describe()}});
    }
    return ordered_json{{"commands", std::move(commands)}};
}

}  // namespace vantel
