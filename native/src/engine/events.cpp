#include "engine/events.hpp"

#include <atomic>

#include "base/shell_handle.hpp"

namespace vantel {

namespace {

std::atomic<std::uint64_t> g_seq{0};

}  // namespace

std::uint64_t next_seq() { return g_seq.fetch_add(1, std::memory_order_relaxed); }

json make_event(std::string_view type, const SeqSource& seq) {
    json event = json::object();
    event["type"] = type;
    // The number is drawn once the kind is known and before anything else of
    // the event is built, so one task's numbers rise in push order.
    event["seq"] = seq();
    return event;
}

void emit_event(ShellHandle& shell, const json& event) { shell.emit(kEventChannel, event); }

void emit_eof(ShellHandle& shell, std::function<void()> on_settled) {
    shell.emit(kEofChannel, std::string("null"), std::move(on_settled));
}

}  // namespace vantel
