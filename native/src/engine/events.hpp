// The engine link's event channels, the types of the events the command-line
// bridge builds, the process-wide sequence counter that numbers each of them,
// and the pushes onto the channels. What each channel carries and each event
// holds is declared in `engine_seam` (events.cpp), beside these names.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/reply.hpp"

namespace vantel {

class ShellHandle;

inline constexpr std::string_view kEventChannel = "vrem://event";
inline constexpr std::string_view kEofChannel = "vrem://eof";
// A WebSocket run's failure, as text.
inline constexpr std::string_view kErrorChannel = "vrem://error";
// Whether the engine's WebSocket server could be reached, at each chat.
inline constexpr std::string_view kConnectedChannel = "engine://connected";

// The types of the events the command-line bridge builds.
namespace event_type {
inline constexpr std::string_view kSessionStart = "session.start";
inline constexpr std::string_view kThinkingBegin = "thinking.begin";
inline constexpr std::string_view kThinkingDelta = "thinking.delta";
inline constexpr std::string_view kThinkingEnd = "thinking.end";
inline constexpr std::string_view kAnswerDelta = "answer.delta";
inline constexpr std::string_view kAnswerBoundary = "answer.boundary";
inline constexpr std::string_view kAgentStatus = "agent.status";
inline constexpr std::string_view kToolInvoke = "tool.invoke";
inline constexpr std::string_view kToolResult = "tool.result";
inline constexpr std::string_view kTelemetryTick = "telemetry.tick";
inline constexpr std::string_view kSessionEnd = "session.end";
inline constexpr std::string_view kErrorSurface = "error.surface";
}  // namespace event_type

// Draws the next number: the first draw after start is 0, and numbers are
// unique for the life of the process.
std::uint64_t next_seq();

// Where sequence numbers come from; the bridge always uses `next_seq`, tests of
// the pure translator give their own so they can state exact texts.
using SeqSource = std::function<std::uint64_t()>;

// Receives each push of a run: the channel and its payload, in push order.
using EventSink = std::function<void(std::string_view channel, const json& payload)>;

// An event of `type`, numbered now, for the caller to fill.
json make_event(std::string_view type, const SeqSource& seq);

// Pushes onto the channels; a failed push is ignored. `on_settled` runs once the
// push has been delivered or dropped.
void emit_event(ShellHandle& shell, const json& event);
void emit_eof(ShellHandle& shell, std::function<void()> on_settled = {});

}  // namespace vantel
