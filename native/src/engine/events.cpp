/*
 * Describes the engine link's seam, and numbers and pushes its events. engine_seam lists each
 * channel with its payload type, each event kind with its members, and the records the commands
 * answer with. Each kind is marked Built when the bridge makes it, or PassedOn when only the
 * engine's own objects carry it. make_event starts an event with its type and a number drawn from
 * the given source; the bridge draws from the shared process-wide counter behind next_seq.
 * emit_event and emit_eof then push onto the event and end channels.
 */
#include "engine/events.hpp"

#include <atomic>

#include "base/shell_handle.hpp"
#include "engine/commands.hpp"

namespace vantel {

namespace {

// Shared by every caller of next_seq across threads; only uniqueness matters, so relaxed ordering
// is enough.
std::atomic<std::uint64_t> g_seq{0};

}  // namespace

Seam engine_seam() {
    namespace t = event_type;
    const Type text = Type::text(), real = Type::f64(), count = Type::u64();
    // The engine owns these kinds, so none of their members can be promised: each field is made
    // optional before the shape is built.
    auto passed_on = [](std::string_view type, std::vector<Field> fields) {
        for (Field& field : fields) field.presence = Presence::Optional;
        return EventShape{type, EventSource::PassedOn, std::move(fields)};
    };
    return {
        .channels = {{kEventChannel, Type::any()},
                     {kEofChannel, Type::null()},
                     {kErrorChannel, text},
                     {kConnectedChannel, Type::boolean()}},
        .events =
            {
                {t::kSessionStart, EventSource::Built,
                 {{"hud_config", Type::object()}, {"session_id", text}, {"variant", text}}},
                {t::kThinkingBegin, EventSource::Built, {{"reasoning_id", text}}},
                {t::kThinkingDelta, EventSource::Built, {{"reasoning_id", text}, {"text_chunk", text}}},
                {t::kThinkingEnd, EventSource::Built, {{"reasoning_id", text}}},
                {t::kAnswerDelta, EventSource::Built, {{"text_chunk", text}}},
                {t::kAnswerBoundary, EventSource::Built, {{"reason", Type::one_of({"segment"})}}},
                {t::kAgentStatus, EventSource::Built, {{"label", text.or_null()}}},
                {t::kToolInvoke, EventSource::Built, {{"args", Type::any()}, {"name", text}, {"tool_id", text}}},
                {t::kToolResult, EventSource::Built,
                 {{"duration_ms", count},
                  {"result", Type::any()},
                  {"status", Type::one_of({"ok", "fail"})},
                  {"tool_id", text}}},
                {t::kTelemetryTick, EventSource::Built,
                 {{"cost_usd", real}, {"tokens_per_sec", real}, {"ttft_ms", real}, {"variant", text}}},
                {t::kSessionEnd, EventSource::Built, {{"session_id", text}, {"summary", Type::record("RunSummary")}}},
                {t::kErrorSurface, EventSource::Built,
                 {{"code", text}, {"recoverable", Type::boolean()}, {"veil_message", text}}},
                passed_on("variant.swap", {{"from_variant", text}, {"to_variant", text}, {"reason", text}}),
                passed_on("tool.progress", {{"tool_id", text}, {"message", text}, {"fraction", Type::f64()}}),
                passed_on("cache.hit", {}),
                passed_on("memory.touch", {{"action", text}, {"memory_id", text}}),
            },
        .records =
            {
                // A run's figures as the engine reported them; its reasoning
                // tokens are the engine's own value, whatever its kind.
                {"RunSummary",
                 {{"elapsed_ms", count}, {"reasoning_tokens", Type::any()}, {"tokens", count}, {"ttft_ms", count}}},
                // The engine's tools and model chain as its introspection
                // script lists them, each entry as the script wrote it.
                {"Introspection",
                 {{"tools", Type::list(Type::any())}, {"models", Type::list(Type::any())}, {"source", text}}},
            },
    };
}

// fetch_add yields the value before the increment, so draws go 0, 1, 2 and so on, each distinct.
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
    // The end carries no data: its payload is the text null, matching the channel's null type, and
    // on_settled goes to the shell to run once the push settles.
    shell.emit(kEofChannel, std::string("null"), std::move(on_settled));
}

}  // namespace vantel
