// Poisoned locks: a lock whose holder failed stays marked, and every command
// that needs it answers the lock's name followed by " lock poisoned".
#include <sys/wait.h>

#include <stdexcept>

#include "pty/terminal_fixture.hpp"

namespace vantel::testing {
namespace {

// Fails while holding the lock, as a holder that ends abnormally would.
template <class T>
void poison(PoisonLock<T>& lock) {
    try {
        // The exception leaves the region while the guard is alive. The test below shows a throw
        // caught inside the region leaves the lock usable, so the poisoning comes from releasing
        // the guard during unwinding.
        auto guard = lock.lock();
        ASSERT_TRUE(guard.has_value());
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
}

TEST(PoisonLockTest, StaysPoisonedOnceAHolderFailed) {
    PoisonLock<int> lock("pty writer", 5);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard);
        **guard = 6;
    }
    // A guard released normally, even after changing the value, leaves the lock usable.
    ASSERT_TRUE(lock.lock());
    poison(lock);
    // Every later lock() comes back empty; a refused attempt does not clear the mark.
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.lock());
    EXPECT_EQ(lock.poisoned_text(), "pty writer lock poisoned");
}

TEST(PoisonLockTest, ExceptionCaughtInsideTheRegionDoesNotPoison) {
    PoisonLock<int> lock("pty master");
    {
        auto guard = lock.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_TRUE(lock.lock());
}

enum class Which { Writer, Master, Killer, Session };

// Maps each choice to the matching PoisonLock held by the state.
void poison(PtyState& state, Which which) {
    switch (which) {
        case Which::Writer: poison(state.writer); break;
        case Which::Master: poison(state.master); break;
        case Which::Killer: poison(state.killer); break;
        case Which::Session: poison(state.session); break;
    }
}

TEST_F(TerminalTest, EveryCommandReportsTheLockItNeeds) {
    struct Case {
        Which poisoned;
        std::string spawn, write, resize, kill;
    };
    const std::string idle = "pty is not running";
    // Each row poisons one lock in a fresh idle state. A command that needs that lock answers its
    // poisoned text; one that does not finds no session and answers idle, or for kill, null. Spawn
    // needs all four locks, write only the writer, resize only the master, and kill every lock but
    // the session.
    const Case cases[] = {
        {Which::Writer, "pty writer lock poisoned", "pty writer lock poisoned", idle, "pty writer lock poisoned"},
        {Which::Master, "pty master lock poisoned", idle, "pty master lock poisoned", "pty master lock poisoned"},
        {Which::Killer, "pty killer lock poisoned", idle, idle, "pty killer lock poisoned"},
        {Which::Session, "pty session lock poisoned", idle, idle, "null"},
    };
    for (const auto& c : cases) {
        // A fresh state per case keeps one case's poisoned lock out of the next; managing it
        // through local makes the commands find it.
        auto fresh = std::make_shared<PtyState>();
        RecordingShell local;
        local.states().manage(fresh);
        poison(*fresh, c.poisoned);
        auto run = [&](const std::string& name, const json& args) {
            auto extracted = extract_args(row_named(commands, name), args);
            CommandEnv env{local, runtime};
            // Arguments go through the command table's own extraction, and the handler runs
            // synchronously; only the reply's value text is compared.
            return sync_handler(commands, name)(env, std::get<Args>(extracted)).value;
        };
        EXPECT_EQ(run("pty_spawn", {{"rows", 5}, {"cols", 5}, {"cwd", nullptr}}), c.spawn);
        EXPECT_EQ(run("pty_write", {{"data", "x"}}), c.write);
        EXPECT_EQ(run("pty_resize", {{"rows", 5}, {"cols", 5}}), c.resize);
        EXPECT_EQ(run("pty_kill", json::object()), c.kill);
        // No shell was left running or unreaped by the failed spawn.
        errno = 0;
        // A return of -1 with ECHILD, rather than 0, means this process has no child at all, not
        // merely none that has ended.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        // The failed spawn also emitted no exit event.
        EXPECT_EQ(local.count("pty://exit"), 0u);
    }
}

TEST_F(TerminalTest, FailedSpawnAfterTheShellStartedEndsThatShell) {
    // The generation cannot be raised, after the shell has started.
    poison(state->session);
    Reply reply = spawn();
    // Spawn reports the poisoned session lock only after the shell has started, so the checks
    // below show that shell was ended and reaped.
    EXPECT_EQ(reply.value, "pty session lock poisoned");
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The slots were not left holding the shell that failed to start.
    EXPECT_EQ(write("x").value, "pty is not running");
}

TEST_F(TerminalTest, ExitWaiterLeavesTheSlotsWhenTheSessionLockIsPoisoned) {
    ASSERT_TRUE(spawn().ok);
    EXPECT_EQ(run_line("echo up"), "up\r\n");
    // Poisoned after a successful spawn, so only the exit waiter's later use of the session lock
    // is affected.
    poison(state->session);
    ASSERT_TRUE(write("exit 4\n").ok);
    ASSERT_TRUE(shell.wait_for_count("pty://exit", 1));
    // The slots still hold the ended session until a kill empties them.
    EXPECT_NE(write("x").value, "pty is not running");
    EXPECT_NE(call("pty_resize", {{"rows", 5}, {"cols", 5}}).value, "pty is not running");
    // Kill does not need the session lock, as EveryCommandReportsTheLockItNeeds shows, so it can
    // still empty the slots.
    EXPECT_TRUE(call("pty_kill").ok);
    EXPECT_EQ(write("x").value, "pty is not running");
}

}  // namespace
}  // namespace vantel::testing
