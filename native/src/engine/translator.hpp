// The output translator of one chat run: the engine program's JSON output
// records in, vrem events out. Pure: it reads no pipe and pushes through the
// sink it is given, so the same code serves the bridge, tests and fuzzing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/events.hpp"

namespace vantel {

inline constexpr const char* kSessionId = "vantel";

class OutputTranslator {
public:
    // `start_ms` is the run's start, in milliseconds since the Unix epoch; it
    // names the run's thinking blocks.
    OutputTranslator(std::int64_t start_ms, SeqSource seq, EventSink sink);

    // Handles one output line (without its line end, valid UTF-8). Returns
    // false once the run's stream has ended ("done" or "error"): the caller
    // reads no further line.
    bool handle_line(std::string_view line);

    // The output ended, or reading it failed, before "done" or "error".
    void end_of_output();

private:
    void push(const json& event);
    void close_thinking();
    void on_ready(const json& record);
    void on_token(const json& record);
    void on_reasoning(const json& record);
    void on_segment_end();
    void on_spinner(const json& record);
    void on_tool(const json& record);
    void on_done(const json& record);
    void on_error(const json& record);

    std::string m_reasoning_id;
    SeqSource m_seq;
    EventSink m_sink;
    bool m_thinking = false;
};

}  // namespace vantel
