// How a session starts: which shell, in which folder, and what the shell
// inherits (nothing but its terminal, default signals, an empty mask).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "pty/shell_process.hpp"
#include "pty/terminal_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vantel::testing {
namespace {

// Each row is SHELL, the zsh flag and the login shell, then the shell expected: a SHELL with any
// non-blank text wins as set, padding and bare names kept; an unset, blank or non-UTF-8 SHELL
// falls to /bin/zsh when the flag is set, else a non-empty login shell, else /bin/sh. For example
// {"  ", false, "/bin/bash"} skips the blank SHELL and the flag, and answers "/bin/bash".
TEST(PickShell, FollowsShellThenZshThenTheLoginShellThenSh) {
    using O = std::optional<std::string>;
    // env stands for SHELL, zsh for the flag that makes /bin/zsh the first fallback, and login for
    // the login shell.
    struct Case {
        O env;
        bool zsh;
        O login;
        std::string expected;
    };
    const Case cases[] = {
        {"/bin/dash", true, "/bin/bash", "/bin/dash"},
        {" /bin/dash ", false, std::nullopt, " /bin/dash "},  // used exactly as set
        {"fish", false, std::nullopt, "fish"},
        {std::nullopt, true, "/bin/bash", "/bin/zsh"},
        {"", true, "/bin/bash", "/bin/zsh"},
        {" \t ", true, std::nullopt, "/bin/zsh"},
        {std::string("/bin/\xFFsh"), true, std::nullopt, "/bin/zsh"},  // not valid text
        {std::nullopt, false, "/usr/bin/fish", "/usr/bin/fish"},
        {"  ", false, "/bin/bash", "/bin/bash"},
        {std::nullopt, false, std::nullopt, "/bin/sh"},
        {std::nullopt, false, "", "/bin/sh"},
    };
    // The SHELL value and flag in the message name the row that failed, since the table shares one
    // assertion.
    for (const auto& c : cases)
        EXPECT_EQ(pick_shell(c.env, c.zsh, c.login), c.expected) << c.env.value_or("<unset>") << " zsh=" << c.zsh;
}

// A cwd with any non-blank character is used untrimmed; otherwise HOME is answered as it stands,
// even when empty; a HOME that is unset or not valid UTF-8 gives no folder at all.
TEST(PickWorkingFolder, UsesCwdUnlessBlankThenHome) {
    using O = std::optional<std::string>;
    struct Case {
        O cwd, home, expected;
    };
    const Case cases[] = {
        {"/srv", "/home/op", "/srv"},
        {"/srv ", "/home/op", "/srv "},  // used untrimmed
        {std::nullopt, "/home/op", "/home/op"},
        {"", "/home/op", "/home/op"},
        {" \t\n", "/home/op", "/home/op"},
        {std::nullopt, "", ""},  // HOME is not tested for blankness
        {std::nullopt, std::string("/home/\xFF"), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick_working_folder(c.cwd, c.home), c.expected) << c.cwd.value_or("<null>");
}

// Sorting makes the comparison independent of entry order; five entries expected from five given
// shows that TERM, COLORTERM and DRAXE_VANTEL are overwritten in place, not added a second time,
// while PATH and TERMINAL pass through.
TEST(ShellEnvironment, ReplacesTheTerminalVariablesOnce) {
    auto env = shell_environment({"PATH=/bin", "TERM=vt100", "COLORTERM=24bit", "TERMINAL=x", "DRAXE_VANTEL=0"});
    std::sort(env.begin(), env.end());
    EXPECT_EQ(env, (std::vector<std::string>{"COLORTERM=truecolor", "DRAXE_VANTEL=1", "PATH=/bin", "TERM=xterm-256color",
                                             "TERMINAL=x"}));
}

// Points HOME at its own empty folder and adds a real target folder and one whose name ends in a
// space.
class WorkingFolderTest : public TerminalTest {
protected:
    // home_env can read dir here only because dir is declared before it and so is built first.
    WorkingFolderTest() : home_env("HOME", (dir / "home").string()) {
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "work");
        std::filesystem::create_directories(dir / "spaced ");
    }
    TempDir dir;
    ScopedEnv home_env;
};

// Each row starts a new session and reads the shell's physical folder: a missing or untrimmed path
// falls back to home, and "home/../work" resolves to work.
TEST_F(WorkingFolderTest, ShellStartsInCwdOrHome) {
    const std::string home = (dir / "home").string();
    struct Case {
        std::optional<std::string> cwd;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, home},
        {"", home},
        {"   ", home},
        {(dir / "work").string(), (dir / "work").string()},
        {(dir / "work").string() + " ", home},  // untrimmed, and no such folder
        {(dir / "spaced ").string(), (dir / "spaced ").string()},
        {(dir / "missing").string(), home},
        {(dir / "home").string() + "/../work", (dir / "work").string()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(spawn(c.cwd).ok);
        // The brackets keep a trailing space visible, so the "spaced " folder is told apart from a
        // trimmed one.
        EXPECT_EQ(run_line("printf '[%s]\\n' \"$(pwd -P)\""), "[" + c.expected + "]\r\n") << c.cwd.value_or("<null>");
    }
}

// SHELL with a leading space is not trimmed, so no such program exists; the spawn fails with the
// system's error text, and writes then report that no session runs.
TEST_F(TerminalTest, ShellUsedExactlyAsSetFailsWhenItIsNoProgram) {
    ScopedEnv padded("SHELL", std::string(" /bin/sh"));
    Reply reply = spawn();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "spawn command failed: No such file or directory");
    EXPECT_EQ(write("x").value, "pty is not running");
}

// A blank SHELL skips to the fallbacks; ps shows the command line the session started, which
// carries -l.
TEST_F(TerminalTest, BlankShellFallsBackToALoginShellThatRuns) {
    ScopedEnv blank("SHELL", std::string("  "));
    ASSERT_TRUE(spawn().ok);
    std::string started = run_line("ps -o args= -p $$");
    struct stat st;
    // Which fallback applies depends on whether /bin/zsh exists on this machine.
    if (::stat("/bin/zsh", &st) == 0) {
        EXPECT_EQ(started, "/bin/zsh -l\r\n");
    } else {
        // No zsh: the login shell of the user's password entry, or sh.
        EXPECT_NE(started.find(" -l\r\n"), std::string::npos) << started;
        EXPECT_EQ(started.find("zsh"), std::string::npos) << started;
    }
}

// The descriptor opened here has no close-on-exec flag, so it would reach a child that does not
// close it.
TEST_F(TerminalTest, ShellInheritsNoDescriptorsSignalsOrMask) {
    // Give this process what a careless start would pass on: an inheritable
    // descriptor, an ignored signal and a blocked one.
    int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    // SIGUSR1 is blocked only for the duration of the spawn; the old mask and SIGPIPE handler are
    // restored right after it.
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    Reply reply = spawn();
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    std::signal(SIGPIPE, old_pipe);
    ::close(stray);
    // The assertion comes after the restores so a failing spawn cannot leave the descriptor,
    // handler or mask changed for later tests.
    ASSERT_TRUE(reply.ok);

    // Every descriptor of the shell is its terminal.
    std::string fds = run_line("for f in /proc/$$/fd/*; do readlink \"$f\"; done | grep -v -E '^/dev/(pts/[0-9]+|tty)$' | wc -l");
    EXPECT_EQ(fds, "0\r\n");
    // A command the shell runs sees no ignored or blocked signal.
    EXPECT_EQ(run_line("grep -E '^Sig(Blk|Ign)' /proc/self/status | tr -d '\\t'"),
              "SigBlk:0000000000000000\r\nSigIgn:0000000000000000\r\n");
}

}  // namespace
}  // namespace vantel::testing
