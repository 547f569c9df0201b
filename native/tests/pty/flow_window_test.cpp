// The output window between the terminal's reader and the page: where it stops
// and starts reading, and how reads that wait for a delivery go out joined.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty/data_pump.hpp"
#include "support/windowless_shell.hpp"

namespace vantel::testing {
namespace {

// Each case pairs UTF-8 text with its expected length in the page's units. One-, two- and
// three-byte characters count one unit each, and a four-byte character counts two, so the emoji
// followed by "!" gives 3.
TEST(PageLength, CountsTextAsThePageDoes) {
    struct Case {
        std::string utf8;
        size_t units;
    };
    for (const Case& c : std::vector<Case>{
             {"", 0},
             {"abc\r\n", 5},
             {"\xc3\xa9t\xc3\xa9", 3},             // two-byte characters
             {"\xe2\x94\x80\xe2\x94\x82", 2},       // box drawing, three bytes each
             {"\xf0\x9f\x98\x80!", 3},              // an emoji is a surrogate pair
             {"\xef\xbf\xbd", 1},                   // the replacement character
         })
        EXPECT_EQ(page_length(c.utf8), c.units) << c.utf8;
}

TEST(FlowWindow, StopsAtTheHighMarkAndReadsAgainOnlyAtTheLowMark) {
    // The high mark is 100 and the low mark is 25. Reading stops once outstanding reaches 100 and
    // resumes only when acknowledgements bring it to 25 or below. At 26 after acknowledging 74 of
    // 100 the reader is still stopped, and one more acknowledgement to 25 lets it read.
    FlowWindow window(100, 25);
    struct Step {
        const char* what;
        size_t sent;
        size_t acked;
        bool reading;
        size_t outstanding;
    };
    // Each step sends, then acknowledges, then checks.
    for (const Step& step : std::vector<Step>{
             {"below the high mark", 99, 0, true, 99},
             {"at the high mark", 1, 0, false, 100},
             {"acknowledged to above the low mark", 0, 74, false, 26},
             {"acknowledged to the low mark", 0, 1, true, 25},
             {"over the high mark in one read", 200, 0, false, 225},
             {"acknowledged beyond what is outstanding", 0, 1000, true, 0},
             {"reading while under the high mark again", 60, 0, true, 60},
         }) {
        // A zero field skips the call entirely, so each step either sends, acknowledges or does
        // both.
        if (step.sent) window.sent(step.sent);
        if (step.acked) window.acknowledge(step.acked);
        EXPECT_EQ(window.reading(), step.reading) << step.what;
        // Outstanding never drops below zero: acknowledging 1000 with 225 outstanding leaves 0
        // rather than a wrapped size_t. A single send of 200 is counted in full even though it
        // passes the high mark.
        EXPECT_EQ(window.outstanding(), step.outstanding) << step.what;
    }
}

TEST(FlowWindow, InputWhileStoppedLetsTheReaderOnOnceByItsRoom) {
    // The third argument gives a stopped reader extra room when input is written. Stopped at 100,
    // one input_written lets it read on until 140. A second input in the same stop does nothing.
    // After acknowledgements bring outstanding back to the low mark, the next stop can use the
    // room again. The last step shows input leaves the reader stopped at 170, past 100 plus 40.
    FlowWindow window(100, 25, 40);
    enum Op { Send, Ack, Input };
    struct Step {
        const char* what;
        Op op;
        size_t units;
        bool reading;
        size_t outstanding;
    };
    for (const Step& step : std::vector<Step>{
             {"input while reading changes nothing", Input, 0, true, 0},
             {"stopped at the high mark", Send, 100, false, 100},
             {"input while stopped reads on", Input, 0, true, 100},
             {"under the high mark and its room", Send, 39, true, 139},
             {"stopped again at the room's end", Send, 1, false, 140},
             {"the room is spent for this stop", Input, 0, false, 140},
             {"acknowledged to the low mark", Ack, 115, true, 25},
             {"stopped at the plain high mark again", Send, 75, false, 100},
             {"input after a restart has room again", Input, 0, true, 100},
             {"one read over the room", Send, 70, false, 170},
             {"input beyond the high mark and its room stays stopped", Input, 0, false, 170},
         }) {
        // Each step makes exactly one call, chosen by its op; units is ignored for Input.
        if (step.op == Send) window.sent(step.units);
        if (step.op == Ack) window.acknowledge(step.units);
        if (step.op == Input) window.input_written();
        EXPECT_EQ(window.reading(), step.reading) << step.what;
        EXPECT_EQ(window.outstanding(), step.outstanding) << step.what;
    }
    // Without room, input never lets a stopped reader on.
    FlowWindow plain(100, 25);
    plain.sent(100);
    plain.input_written();
    EXPECT_FALSE(plain.reading());
}

TEST(FlowWindow, InputWakesAStoppedReader) {
    FlowWindow window(10, 2, 5);
    window.sent(10);
    // wait_for_room blocks its caller while the window is stopped, so it runs on its own thread.
    // The 100 ms timeout checks that it really is blocked before any input is written.
    auto waited = std::async(std::launch::async, [&] { return window.wait_for_room(); });
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    window.input_written();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // true means the waiter was released because there was room, as opposed to being let go.
    EXPECT_TRUE(waited.get());
}

TEST(FlowWindow, AWaitingReaderWakesAtTheLowMarkOrWhenLetGo) {
    FlowWindow window(10, 2);
    window.sent(10);
    auto waited = std::async(std::launch::async, [&] { return window.wait_for_room(); });
    window.acknowledge(7);  // 3 outstanding: still above the low mark
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // This brings outstanding from 3 to 2, the low mark, which is what releases the waiter.
    window.acknowledge(1);
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(waited.get());

    // Outstanding goes from 2 to 102, well over the high mark of 10, so the next wait blocks
    // again.
    window.sent(100);
    auto released = std::async(std::launch::async, [&] { return window.wait_for_room(); });
    EXPECT_EQ(released.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // stop_waiting releases a blocked waiter with false and stays in effect, so every later wait
    // returns false at once instead of blocking.
    window.stop_waiting();
    ASSERT_EQ(released.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(released.get());
    EXPECT_FALSE(window.wait_for_room());  // and never waits again
}

// Records events and holds each delivery until the test lets it settle.
class HoldingShell final : public WindowlessShell {
public:
    // The settle callback is kept, not called, so the sender sees its delivery as still in flight
    // until settle_all runs it. An empty callback is not kept, and each payload is parsed as JSON
    // when recorded.
    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(event), json::parse(payload_json));
            if (on_settled) m_held.push_back(std::move(on_settled));
        }
        // Notifying after the lock is released lets a thread in wait_for_events take the mutex at
        // once.
        m_cv.notify_all();
    }

    bool wait_for_events(size_t n) {
        std::unique_lock lock(m_mutex);
        // Gives up after 10 seconds and returns false, so callers can assert instead of hanging.
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= n; });
    }
    void settle_all() {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(m_mutex);
            // The callbacks are taken out under the lock but run outside it, so a settle that
            // leads to another emit cannot deadlock on this non-recursive mutex.
            held.swap(m_held);
        }
        for (auto& settle : held) settle();
    }
    std::vector<std::pair<std::string, json>> events() {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so callers can inspect it while the pump keeps emitting.
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<std::string, json>> m_events;
    std::vector<std::function<void()>> m_held;
};

TEST(DataPump, ReadsWaitingForADeliveryGoOutJoinedInOrder) {
    HoldingShell shell;
    // A high mark of 1000 is far above what the test sends, so the window never stops the pump and
    // only settling decides when text goes out.
    auto window = std::make_shared<FlowWindow>(1000, 100);
    {
        DataPump pump(shell, window);
        pump.push("first ");
        ASSERT_TRUE(shell.wait_for_events(1));
        // The first delivery is still on its way: these wait, and go out as one.
        pump.push("second ");
        // An empty push adds no units and no separate piece to the joined payload.
        pump.push("");
        pump.push("th\xc3\xacrd ");
        pump.push("fourth");
        // The pause gives the pump a chance to emit early if it would; a count of one shows the
        // later pushes stay queued behind the unsettled first delivery.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(shell.events().size(), 1u);
        // Units are counted when text is pushed, not when it is emitted: 6 for the first push plus
        // 7, 0, 6 and 6 for the waiting ones. The two-byte character in the third push counts as
        // one unit.
        EXPECT_EQ(window->outstanding(), 6u + 7u + 6u + 6u);
        shell.settle_all();
        ASSERT_TRUE(shell.wait_for_events(2));
        // This push follows the joined delivery, which is never settled. Leaving the scope
        // destroys the pump, and it still sends "fifth" and then the eof event.
        pump.push("fifth");
        // The end does not wait for the page to take the delivery ahead of it.
    }
    auto events = shell.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], std::make_pair(std::string("pty://data"), json("first ")));
    EXPECT_EQ(events[1], std::make_pair(std::string("pty://data"), json("second th\xc3\xacrd fourth")));
    EXPECT_EQ(events[2], std::make_pair(std::string("pty://data"), json("fifth")));
    EXPECT_EQ(events[3], std::make_pair(std::string("pty://eof"), json(nullptr)));
    // Sending is counted; only the page's acknowledgements take it back.
    EXPECT_EQ(window->outstanding(), 6u + 7u + 6u + 6u + 5u);
}

}  // namespace
}  // namespace vantel::testing
