// Launching the sibling terminal: its launcher found through the search path,
// started with no arguments, answered at once, and collected when it ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_shell.hpp"
#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"
#include "workspace/commands.hpp"
#include "workspace/sibling_launcher.hpp"

namespace vantel::testing {
namespace {

// Saves PATH for the destructor to put back, and gives each test a bin folder for a launcher and
// an empty one for a search path that finds none.
class LaunchTerminalTest : public ::testing::Test {
protected:
    LaunchTerminalTest() {
        if (const char* old = std::getenv("PATH")) m_old_path = old;
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(dir / "empty");
    }
    ~LaunchTerminalTest() override {
        if (m_old_path) ::setenv("PATH", m_old_path->c_str(), 1);
        ::unsetenv("VANTEL_TEST_LAUNCHES");
    }

    // A stand-in launcher that notes its process id, its argument count and
    // what it found on its standard input, then ends.
    void install_stand_in() {
        // $# is the argument count; read leaves line empty when standard input gives nothing, so a
        // launcher with no input records "[]".
        auto script = dir.write("bin/draxe-terminal",
                                "#!/bin/sh\n"
                                "read -r line; echo \"$$ $# [$line]\" >> \"$VANTEL_TEST_LAUNCHES\"\n");
        // Owner read, write and execute make the script runnable through the search path.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("VANTEL_TEST_LAUNCHES", (dir / "launches").c_str(), 1);
        ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    }

    // Calls the handler directly, with no arguments, as the dispatcher would.
    Reply launch() {
        CommandEnv env{shell, runtime};
        return sync_handler(commands, "launch_terminal")(env, Args{});
    }

    // A missing launches file opens as a failed stream and yields no lines.
    std::vector<std::string> launches() {
        std::ifstream in(dir / "launches");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Waits, with a generous deadline, until `done` holds.
    static bool eventually(const std::function<bool()>& done) {
        // Polls every 10 ms until done holds or 20 seconds pass.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    TempDir dir;
    FakeShell shell;
    Runtime runtime{1};
    CommandRows commands = sibling_commands();

private:
    std::optional<std::string> m_old_path;
};

TEST(TerminalLauncher, StartsTheLauncherWithoutArgumentsOnLinux) {
#ifdef __APPLE__
    EXPECT_EQ(terminal_launcher_command(), (std::vector<std::string>{"open", "-n", "/Applications/Draxe Terminal.app"}));
#else
    EXPECT_EQ(terminal_launcher_command(), (std::vector<std::string>{"draxe-terminal"}));
#endif
}

// Standard input is swapped for a pipe holding two "request" lines, one per launch, so a launcher
// that inherited it would record "[request]".
TEST_F(LaunchTerminalTest, TwoLaunchesRunTheLauncherTwiceAndLeaveNothingBehind) {
    install_stand_in();
    // The program's own input holds a line a launcher must not get.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // Two lines of "request\n" are 8 bytes each, 16 in all.
    ASSERT_EQ(::write(pipe_fds[1], "request\nrequest\n", 16), 16);
    ::close(pipe_fds[1]);
    // The saved copy of descriptor 0 restores the real input after both launches.
    int saved_stdin = ::dup(0);
    ::dup2(pipe_fds[0], 0);
    ::close(pipe_fds[0]);
    for (int i = 0; i < 2; ++i) {
        Reply reply = launch();
        EXPECT_TRUE(reply.ok) << reply.value;
        // "null" comes back from each call, so the test then waits for the launchers' lines on
        // their own.
        EXPECT_EQ(reply.value, "null");
    }
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
    // The launchers write their lines after the replies, so the file is polled.
    ASSERT_TRUE(eventually([&] { return launches().size() == 2; }));
    std::vector<std::string> pids;
    for (const auto& line : launches()) {
        std::istringstream fields(line);
        std::string pid, count, input;
        fields >> pid >> count >> input;
        // No arguments, and nothing of the program's input.
        EXPECT_EQ(count, "0") << line;
        EXPECT_EQ(input, "[]") << line;
        pids.push_back(pid);
    }
    // Distinct process ids show two separate launches; /proc/<pid> stays until a finished process
    // is waited for, so its disappearance shows each one was collected.
    EXPECT_NE(pids[0], pids[1]);
    // Each launcher is collected once it ends: no zombie stays.
    for (const auto& pid : pids)
        EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + pid); })) << pid;
}

// The only folder in PATH is empty, so the launcher is not found and the system's error text
// follows the prefix.
TEST_F(LaunchTerminalTest, LauncherMissingFromTheSearchPathFails) {
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    Reply reply = launch();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Failed to launch Terminal: No such file or directory");
}

// The launcher exists but is read-only, so it cannot be run; only the message prefix is checked.
TEST_F(LaunchTerminalTest, LauncherThatCannotBeRunFails) {
    dir.write("bin/draxe-terminal", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(dir / "bin/draxe-terminal", std::filesystem::perms::owner_read);
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    Reply reply = launch();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value.rfind("Failed to launch Terminal: ", 0), 0u) << reply.value;
}

// The launcher exits with status 9, yet the reply is still ok with null, since the answer does not
// wait for its end.
TEST_F(LaunchTerminalTest, LauncherThatFailsStillAnswersNull) {
    auto script = dir.write("bin/draxe-terminal", "#!/bin/sh\necho $$ >> \"$VANTEL_TEST_LAUNCHES\"; exit 9\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("VANTEL_TEST_LAUNCHES", (dir / "launches").c_str(), 1);
    ::setenv("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    Reply reply = launch();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, "null");
    ASSERT_TRUE(eventually([&] { return launches().size() == 1; }));
    // The single line is the launcher's process id; its /proc entry vanishing shows it was
    // collected after failing.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + launches()[0]); }));
}

}  // namespace
}  // namespace vantel::testing
