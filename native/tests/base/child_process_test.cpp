// A child that leads its own group: what it leaves running in the group once
// it has exited is ended, and its guard is a member that is never counted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/child_process.hpp"
#include "base/posix.hpp"

namespace vantel {
namespace {

// Whether `pid` still runs: an exited process that waits to be reaped does not.
bool running(pid_t pid) {
    int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    int error = read_all(fd, text);
    ::close(fd);
    auto close = text.rfind(')');
    if (error != 0 || close == std::string::npos || close + 2 >= text.size()) return false;
    return text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// Waits for `pid` to stop running; a guard against a hang, not a measure.
bool ends(pid_t pid) {
    for (int i = 0; i < 3000 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !running(pid);
}

TEST(ChildProcessTest, WhatALeaderLeavesInItsGroupIsEndedOnceItHasExited) {
    struct Case {
        const char* name;
        std::string helper;  // what the leader leaves running in its group, empty for nothing
        bool signalled;
        bool killed;  // the group had to be sent SIGKILL, its guard included
    } cases[] = {
        {"a member that ignores the termination signal", "trap '' TERM; exec sleep 120", true, true},
        {"a member that ends on it", "exec sleep 120", true, false},
        {"nothing left", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnOptions options;
        // The leader prints its helper's pid, or 0, and exits.
        options.argv = {"/bin/sh", "-c",
                        c.helper.empty() ? std::string("echo 0")
                                         : "sh -c \"" + c.helper + "\" </dev/null >/dev/null 2>&1 & echo $!"};
        options.in = Stdio::Null;
        options.err = Stdio::Null;
        options.own_process_group = true;
        options.end_with_program = true;
        auto spawned = spawn_child(options);
        ASSERT_TRUE(std::holds_alternative<Child>(spawned)) << std::get<std::string>(spawned);
        Child child = std::get<Child>(spawned);
        ASSERT_GT(child.guard.pid, 0);
        std::string out;
        ASSERT_EQ(read_all(child.stdout_fd, out), 0);
        close_fd(child.stdout_fd);
        const pid_t helper = static_cast<pid_t>(std::stol(out));
        siginfo_t info{};
        ASSERT_EQ(wait_exited(child.pid, info), 0);

        // The guard is one of the group, and the only one a scan leaves out.
        auto all = running_group_members(child.pid);
        EXPECT_NE(std::find(all.begin(), all.end(), child.guard.pid), all.end());
        auto members = running_group_members(child.pid, child.guard.pid);
        EXPECT_EQ(members, helper > 0 ? std::vector<pid_t>{helper} : std::vector<pid_t>{});

        EXPECT_EQ(end_group_remains(child.pid, child.guard), c.signalled);
        if (helper > 0) {
            EXPECT_TRUE(ends(helper)) << "helper " << helper << " still runs";
        }
        // The termination signal to the group left the guard alone.
        EXPECT_EQ(running(child.guard.pid), !c.killed);
        EXPECT_TRUE(running_group_members(child.pid, child.guard.pid).empty());
        const pid_t guard = child.guard.pid;
        release_guard(child.guard);
        EXPECT_FALSE(running(guard));
        EXPECT_EQ(child.guard.pid, -1);
        reap(child.pid);
    }
}

}  // namespace
}  // namespace vantel
