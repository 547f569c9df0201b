// Input that the terminal does not take: it waits without holding the
// terminal commands, further input is refused past a bound, and ending the
// session (kill or a new spawn) drops what waits.
#include <filesystem>

#include "pty/pty_session.hpp"
#include "pty/terminal_fixture.hpp"

namespace vantel::testing {
namespace {

// Waits, for up to 20 s, until the reader has stopped at the window's bound.
bool stops_reading(FlowWindow& flow) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (flow.reading() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !flow.reading();
}

// Descriptors of this process that are controlling sides of terminal pairs.
size_t open_terminal_pairs() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(entry.path(), ec);
        if (!ec && target == "/dev/ptmx") ++n;
    }
    return n;
}

size_t waiting_input(PtyState& state) {
    auto writer = state.writer.lock();
    return writer && **writer ? (**writer)->waiting() : 0;
}

class StalledInputTest : public TerminalTest, public ::testing::WithParamInterface<std::string> {
protected:
    // A shell that reads nothing while the terminal passes input unchanged,
    // so the terminal's input buffer fills.
    void stall_shell() {
        ASSERT_TRUE(spawn().ok);
        ASSERT_TRUE(write("stty raw -echo; " + printed_marker("stalled") + "; sleep 600\n").ok);
        ASSERT_TRUE(shell.wait_for_output("stalled"));
    }
};

TEST_P(StalledInputTest, WaitingInputIsDroppedWhenTheSessionEnds) {
    const size_t pairs_before = open_terminal_pairs();
    stall_shell();
    const std::string paste(2 * PtyWriter::kWaitingLimit, 'a');
    Reply pasted = write(paste);
    EXPECT_TRUE(pasted.ok) << pasted.value;
    ASSERT_GT(waiting_input(*state), PtyWriter::kWaitingLimit);

    // Past the bound further input is refused, and nothing of it is taken.
    Reply refused = write("more");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "pty write failed: Resource temporarily unavailable");
    // The terminal commands are not held by the waiting input.
    EXPECT_TRUE(call("pty_resize", {{"rows", 40}, {"cols", 100}}).ok);

    size_t events_before = shell.events().size();
    Reply ended = call(GetParam(), GetParam() == "pty_spawn"
                                       ? json{{"rows", 24}, {"cols", 80}, {"cwd", nullptr}}
                                       : json::object());
    EXPECT_TRUE(ended.ok) << ended.value;
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));

    if (GetParam() == "pty_spawn") {
        // The new shell gets none of the old session's input.
        std::string out = run_line("echo fresh");
        EXPECT_EQ(out, "fresh\r\n");
        EXPECT_EQ(shell.output(events_before).find("aaaa"), std::string::npos);
        ASSERT_TRUE(call("pty_kill").ok);
        ASSERT_TRUE(shell.wait_for_count("pty://exit", 2));
        ASSERT_TRUE(shell.wait_for_count("pty://eof", 2));
    }
    // The waiting input's thread let go of the terminal: no pair stays open.
    EXPECT_TRUE(shell.wait_until([&] { return open_terminal_pairs() == pairs_before; }))
        << open_terminal_pairs() << " pairs open";
}

INSTANTIATE_TEST_SUITE_P(EndedBy, StalledInputTest, ::testing::Values("pty_kill", "pty_spawn"));

TEST_F(TerminalTest, WaitingInputReachesTheShellWholeAndInOrder) {
    ASSERT_TRUE(spawn().ok);
    // The shell reads nothing for a moment, then sums up what it was given:
    // each run of one letter and its length.
    ASSERT_TRUE(write("stty raw -echo; " + printed_marker("stalled") +
                      "; sleep 1; head -c 300000 | fold -w1 | uniq -c | awk '{printf \"%s%s,\", $2, $1}'; " +
                      printed_marker("summed") + "\n")
                    .ok);
    ASSERT_TRUE(shell.wait_for_output("stalled"));
    for (char letter : {'x', 'y', 'z'}) ASSERT_TRUE(write(std::string(100000, letter)).ok);
    ASSERT_TRUE(shell.wait_for_output("summed"));
    EXPECT_NE(shell.output().find("x100000,y100000,z100000,summed"), std::string::npos);
}

TEST_F(TerminalTest, FloodOfOutputWaitsForDelivery) {
    shell.hold_data();
    ASSERT_TRUE(spawn().ok);
    ASSERT_TRUE(write("yes\n").ok);
    // The page takes no delivery, so nothing is acknowledged: the reader
    // fills the window and stops.
    auto flow = state->current_flow();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(stops_reading(*flow));
    EXPECT_GE(flow->outstanding(), kDataInFlightLimit);
    // Give the reader time to overrun the bound if it would; it must not.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(flow->outstanding(), kDataInFlightLimit + kReadSize);
    const size_t one_read = 6 * kReadSize + 2;  // a read's text escaped as JSON, at most
    EXPECT_LE(shell.held_bytes(), kDataInFlightLimit + one_read);
    // One delivery is in flight; what was read meanwhile waits to go out joined.
    size_t stalled_at = shell.count("pty://data");
    EXPECT_EQ(stalled_at, 1u);

    shell.release_held();
    EXPECT_TRUE(shell.wait_until([&] { return shell.count("pty://data") > stalled_at + 10; }));
    ASSERT_TRUE(call("pty_kill").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
}

TEST_F(TerminalTest, KilledSessionStopsWaitingForAPageThatStoppedReading) {
    shell.hold_data();
    ASSERT_TRUE(spawn().ok);
    ASSERT_TRUE(write("yes\n").ok);
    auto flow = state->current_flow();
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(stops_reading(*flow));
    // No acknowledgement ever comes; the kill alone ends the session's output.
    ASSERT_TRUE(call("pty_kill").ok);
    EXPECT_TRUE(shell.wait_for_count("pty://eof", 1));
    EXPECT_TRUE(shell.wait_for_count("pty://exit", 1));
}

TEST_F(TerminalTest, AcknowledgementNeedsACountThatIsNotNegative) {
    EXPECT_EQ(call("pty_ack", {{"count", 10}}).ok, true);  // no session: nothing to open
    auto negative = call("pty_ack", {{"count", -1}});
    EXPECT_FALSE(negative.ok);
    EXPECT_EQ(negative.value, "pty ack count must not be negative");
    auto missing = call("pty_ack");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "pty_ack needs a count");
}

}  // namespace
}  // namespace vantel::testing
