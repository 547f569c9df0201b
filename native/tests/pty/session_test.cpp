// The terminal session's life: spawn, write, resize, kill, the shell's own
// exit, a new session replacing a running one, and the events of each.
#include <signal.h>
#include <sys/wait.h>

#include "pty/terminal_fixture.hpp"

namespace vantel::testing {
namespace {

// Returns the first event with this name at or after index from, or nullptr. The pointer points
// into the given vector, so it is valid only while that vector lives.
const Event* find_event(const std::vector<Event>& events, const std::string& name, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].name == name) return &events[i];
    return nullptr;
}

TEST_F(TerminalTest, IdleCommandsAnswerNotRunningAndKillIsANoOp) {
    struct Case {
        std::string name;
        json args;
        Reply expected;
    };
    const Case cases[] = {
        {"pty_write", {{"data", "ls\n"}}, Reply::failure("pty is not running")},
        {"pty_resize", {{"rows", 10}, {"cols", 10}}, Reply::failure("pty is not running")},
        {"pty_kill", json::object(), Reply::null()},
    };
    for (const auto& c : cases) {
        Reply reply = call(c.name, c.args);
        EXPECT_EQ(reply.ok, c.expected.ok) << c.name;
        EXPECT_EQ(reply.value, c.expected.value) << c.name;
    }
    // Commands on an idle terminal emit no events, not even for kill.
    EXPECT_TRUE(shell.events().empty());
}

TEST_F(TerminalTest, LoginShellRunsWithTheTerminalVariables) {
    // The parent's values are set to something else first, so the check shows the session
    // overrides them rather than inheriting them.
    ScopedEnv term("TERM", std::string("dumb"));
    ScopedEnv colorterm("COLORTERM", std::string("no"));
    ScopedEnv marker("DRAXE_VANTEL", std::string("0"));
    ASSERT_TRUE(spawn().ok);
    EXPECT_EQ(run_line("echo \"$TERM|$COLORTERM|$DRAXE_VANTEL\""), "xterm-256color|truecolor|1\r\n");
    // A count of 3 shows each variable appears once, not alongside an inherited copy.
    EXPECT_EQ(run_line("env | grep -c -E '^(TERM|COLORTERM|DRAXE_VANTEL)='"), "3\r\n");
    EXPECT_EQ(run_line("ps -o args= -p $$"), "/bin/sh -l\r\n");
    // The shell leads a session of its own on its terminal.
    EXPECT_EQ(run_line("test \"$(ps -o sid= -p $$ | tr -d ' ')\" = $$ && tty -s && echo leader"), "leader\r\n");
}

TEST_F(TerminalTest, ShellExitingByItselfReportsItsCodeAndEmptiesTheSlots) {
    ASSERT_TRUE(spawn().ok);
    ASSERT_TRUE(write("exit 3\n").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    auto events = shell.events();
    // The code the shell passed to exit is reported unchanged.
    EXPECT_EQ(find_event(events, "pty://exit")->payload, json(3));
    EXPECT_EQ(find_event(events, "pty://eof")->payload, json(nullptr));
    // The exit is announced after the slots are emptied.
    EXPECT_EQ(write("ls\n").value, "pty is not running");
    EXPECT_EQ(call("pty_resize", {{"rows", 5}, {"cols", 5}}).value, "pty is not running");
}

TEST_F(TerminalTest, KillHangsUpTheShellAndEndsItsEvents) {
    ASSERT_TRUE(spawn().ok);
    EXPECT_EQ(run_line("echo alive"), "alive\r\n");
    Reply killed = call("pty_kill");
    EXPECT_TRUE(killed.ok);
    EXPECT_EQ(killed.value, "null");
    // The kill itself empties the slots, before the exit and eof events arrive.
    EXPECT_EQ(write("ls\n").value, "pty is not running");
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    // A signal ended the shell.
    EXPECT_EQ(find_event(shell.events(), "pty://exit")->payload, json(1));
    // A second kill on the now idle terminal is accepted.
    EXPECT_TRUE(call("pty_kill").ok);
}

TEST_F(TerminalTest, ShellThatCatchesTheHangUpReportsItsOwnCode) {
    ASSERT_TRUE(spawn().ok);
    // The shell runs its trap between two commands, not while it reads a line.
    ASSERT_TRUE(write("trap 'exit 7' HUP; " + printed_marker("trapped") + "; while :; do sleep 0.1; done\n").ok);
    ASSERT_TRUE(shell.wait_for_output("trapped\r\n"));
    ASSERT_TRUE(call("pty_kill").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    // The code comes from the trap, not the 1 reported when the hang-up simply ends the shell.
    EXPECT_EQ(find_event(shell.events(), "pty://exit")->payload, json(7));
}

TEST_F(TerminalTest, ShellThatIgnoresTheHangUpEndsWhenTheTerminalIsLetGo) {
    ASSERT_TRUE(spawn().ok);
    // A trap with an empty action makes the shell ignore the hang-up that kill sends.
    EXPECT_EQ(run_line("trap '' HUP; echo deaf"), "deaf\r\n");
    ASSERT_TRUE(call("pty_kill").ok);
    // After a short grace the reader closes the last handle on the terminal;
    // the shell then reads the end of its input and leaves.
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    EXPECT_EQ(write("x").value, "pty is not running");
}

TEST_F(TerminalTest, OutputOfAProcessThatOutlivesTheSessionStopsAfterTheGrace) {
    ASSERT_TRUE(spawn().ok);
    // Both the shell and its command ignore the hang-up; the command floods.
    ASSERT_TRUE(write("trap '' HUP; " + printed_marker("flooding") + "; yes\n").ok);
    ASSERT_TRUE(shell.wait_for_output("flooding"));
    // An ignored signal stays ignored in the child, so yes keeps writing after the hang-up. eof
    // must still arrive, which needs the reader to stop once the grace is over instead of draining
    // forever.
    ASSERT_TRUE(call("pty_kill").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
}

TEST_F(TerminalTest, NewSessionReplacesTheRunningOneAndKeepsItsSlots) {
    ASSERT_TRUE(spawn().ok);
    std::string first_pid = run_line("echo $$");
    ASSERT_TRUE(spawn().ok);
    // The old shell was hung up; its exit waiter must leave the new slots alone.
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    EXPECT_EQ(find_event(shell.events(), "pty://exit")->payload, json(1));
    std::string second_pid = run_line("echo $$");
    EXPECT_NE(first_pid, second_pid);
    EXPECT_TRUE(call("pty_resize", {{"rows", 12}, {"cols", 34}}).ok);
    // stty size prints rows then columns, so this shows the resize reached the new shell's
    // terminal.
    EXPECT_EQ(run_line("stty size"), "12 34\r\n");
}

TEST_F(TerminalTest, SizesOfZeroCountAsOne) {
    struct Case {
        int rows, cols;
        std::string size;
    };
    // Each dimension is raised to 1 on its own while the other keeps its value. 65535, the largest
    // value a terminal's 16-bit size field holds, passes through unchanged.
    const Case cases[] = {{0, 0, "1 1"}, {0, 40, "1 40"}, {25, 0, "25 1"}, {50, 132, "50 132"}, {65535, 7, "65535 7"}};
    ASSERT_TRUE(spawn(std::nullopt, 0, 0).ok);
    EXPECT_EQ(run_line("stty size"), "1 1\r\n");
    for (const auto& c : cases) {
        ASSERT_TRUE(call("pty_resize", {{"rows", c.rows}, {"cols", c.cols}}).ok);
        EXPECT_EQ(run_line("stty size"), c.size + "\r\n") << c.rows << "x" << c.cols;
    }
}

TEST_F(TerminalTest, EmptyWriteIsAccepted) {
    ASSERT_TRUE(spawn().ok);
    Reply reply = write("");
    EXPECT_TRUE(reply.ok);
    // An empty write answers null like any other successful write and leaves the shell usable.
    EXPECT_EQ(reply.value, "null");
    EXPECT_EQ(run_line("echo still"), "still\r\n");
}

TEST_F(TerminalTest, CharacterSplitAcrossReadsArrivesWhole) {
    ASSERT_TRUE(spawn().ok);
    // The euro sign's first two bytes, a pause that ends the read, its last.
    std::string out = run_line("printf '\\342\\202'; sleep 0.3; printf '\\254|\\360\\237'; sleep 0.3; printf '\\230\\200\\n'");
    EXPECT_EQ(out, "\xE2\x82\xAC|\xF0\x9F\x98\x80\r\n");
    for (const auto& e : shell.events())
        if (e.name == "pty://data") {
            // No data event may carry a replacement character, which would mean a split character
            // was decoded too early.
            EXPECT_EQ(e.payload.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
        }
}

TEST_F(TerminalTest, BytesThatNeverFormACharacterBecomeReplacements) {
    ASSERT_TRUE(spawn().ok);
    // Invalid runs of one, two and three bytes give one, two and three replacements, so each byte
    // is replaced on its own rather than as one run.
    EXPECT_EQ(run_line("printf 'a\\377b\\300\\257c\\355\\240\\200d\\n'"),
              "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "d\r\n");
}

TEST_F(TerminalTest, UnfinishedCharacterAtTheEndOfOutputIsReplaced) {
    ASSERT_TRUE(spawn().ok);
    ASSERT_TRUE(write("printf 'x\\342\\202'; exit 0\n").ok);
    // Waiting for eof means the reader has finished with whatever it still held when output ended.
    ASSERT_TRUE(shell.wait_for_count("pty://eof", 1));
    std::string out = shell.output();
    EXPECT_NE(out.find("x\xEF\xBF\xBD"), std::string::npos) << out;
}

TEST_F(TerminalTest, SpawnedShellIsReapedAndNoChildIsLeft) {
    ASSERT_TRUE(spawn().ok);
    ASSERT_TRUE(write("exit 0\n").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    // Waiting for the runtime to go idle lets the exit waiter finish reaping before the check for
    // children.
    runtime.wait_idle();
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace vantel::testing
