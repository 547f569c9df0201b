// The session's output events, pushed in read order by a thread of their own,
// so that reading the terminal does not wait while an event is handed over (the
// headless harness writes each one out before its push returns).
//
// Output is paced by the page: it acknowledges what its emulator has parsed,
// and the reader stops reading once too much output is unacknowledged, until
// the page has caught up to the low mark. A flood of output then waits in the
// terminal, not in the page's memory, and a key's echo or the prompt after
// Control+C is never more than one window behind. One delivery is in flight
// at a time; what is read meanwhile goes out joined as the next one, so a fast
// program costs a delivery per page task rather than one per read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/shell_handle.hpp"

namespace vantel {

// Output is counted as the page counts the text it receives: in UTF-16 code
// units, one per character outside the Basic Multilingual Plane's surrogates.
size_t page_length(std::string_view utf8);

// The window of unacknowledged output, with a high and a low mark: reading
// stops once the high mark is reached and starts again only when the
// acknowledgements have brought it down to the low mark, so the reader does
// not wake for every small acknowledgement. Thread-safe.
class FlowWindow {
public:
    FlowWindow(size_t high, size_t low, size_t input_room = 0) : m_high(high), m_low(low), m_input_room(input_room) {}

    // Input was written to the terminal. If reading is stopped, it goes on
    // until the high mark plus the input's room, so what answers the input
    // (an echo, the prompt after Control+C) does not wait in the terminal
    // until the page has parsed down to the low mark.
    void input_written();

    // Counts output handed on to the page.
    void sent(size_t units);
    // Takes back what the page has parsed. Acknowledgements beyond what is
    // outstanding (a second panel mirroring the same shell, or an earlier
    // session's late output) count for nothing.
    void acknowledge(size_t units);
    // Blocks while reading is stopped; false once `stop_waiting()` was called.
    bool wait_for_room();
    // Ends every wait, now and later, for good.
    void stop_waiting();

    bool reading();
    size_t outstanding();

private:
    const size_t m_high;
    const size_t m_low;
    const size_t m_input_room;
    size_t m_room = 0;  // above the high mark, granted by input
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_outstanding = 0;
    bool m_stopped_reading = false;
    bool m_released = false;
};

class DataPump {
public:
    DataPump(ShellHandle& shell, std::shared_ptr<FlowWindow> window);
    ~DataPump();
    DataPump(const DataPump&) = delete;
    DataPump& operator=(const DataPump&) = delete;

    // Blocks while the page has too much output unacknowledged.
    void wait_for_room();
    // Queues the text of one read for "pty://data"; empty text sends nothing.
    void push(std::string text);
    // Sends what is queued, then "pty://eof"; returns once both are pushed.
    void finish();

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::string queued;  // read and not yet pushed, joined
        bool delivering = false;
        bool finished = false;
    };

    void emit_data(std::string text);
    void run();

    ShellHandle& m_shell;
    std::shared_ptr<FlowWindow> m_window;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;  // not running when it could not be started: pushes are then direct
    bool m_done = false;
};

}  // namespace vantel
