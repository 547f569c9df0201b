// The session's output events, pushed in read order by a thread of their own,
// so that reading the terminal does not wait while an event is handed over (the
// headless harness writes each one out before its push returns). Payload still
// in flight, queued here or pushed but not yet delivered, is counted, and the
// reader waits for room before it reads again: a flood of output then waits in
// the terminal, not in memory. Reads that queue up meanwhile go out joined.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/shell_handle.hpp"

namespace vantel {

// Queued reads are joined into one event up to this payload size.
inline constexpr size_t kMaxJoinedPayload = 64 * 1024;

class DataPump {
public:
    DataPump(ShellHandle& shell, size_t limit);
    ~DataPump();
    DataPump(const DataPump&) = delete;
    DataPump& operator=(const DataPump&) = delete;

    // Blocks while more than the limit is in flight.
    void wait_for_room();
    // Queues one "pty://data" event with `text`; empty text sends nothing.
    void push(std::string text);
    // Sends what is queued, then "pty://eof"; returns once both are pushed.
    void finish();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> queue;  // JSON payloads
        size_t in_flight = 0;
        bool finished = false;
    };

    void emit_data(std::string payload);
    void run();

    ShellHandle& m_shell;
    const size_t m_limit;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;  // not running when it could not be started: pushes are then direct
    bool m_done = false;
};

}  // namespace vantel
