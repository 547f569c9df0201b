// Engines end with their runs and with the program: one that closes its
// output and lives on is ended once the grace period is over, and none is
// left behind when the harness itself is killed.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/posix.hpp"
#include "base/unique_fd.hpp"
#include "engine/bridge_session.hpp"

namespace vantel {
namespace {

using testing::BridgeSession;
using testing::EngineHome;
using testing::kOkNull;
using testing::said;
using testing::write_script;

// Whether `pid` names a process that still runs: a zombie no parent reaps
// runs no more, and one that went between the open and the read (which then
// fails with ESRCH) neither.
bool running(pid_t pid) {
    UniqueFd stat(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!stat || read_all(stat.get(), text) != 0) return false;
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

// Waits for the process to end; a guard against a hang, not a measure.
bool ends(pid_t pid) {
    for (int i = 0; i < 3000; ++i) {
        if (!running(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The pid the stand-in wrote beside itself (in `folder`), once it is there.
pid_t written_pid(const testing::TempDir& dir, const std::string& folder = "engine") {
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(dir / (folder + "/pid"));
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

json chat() { return {{"messages", {{{"role", "user"}, {"content", "go"}}}}}; }

// Reads its request, writes its pid beside itself, says ready and one token,
// then (as `after` says) closes its output and lives on, or keeps it open and
// runs on. With "ignore" it ignores the termination signal.
std::string stand_in(const std::string& after, bool ignore_term) {
    return std::string("#!") + testing::kPython + R"PY(
import json, os, signal, sys, time
here = os.path.dirname(os.path.abspath(__file__))
sys.stdin.readline()
)PY" + (ignore_term ? "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n" : "") + R"PY(
with open(os.path.join(here, "pid.tmp"), "w") as f:
    f.write(str(os.getpid()))
os.rename(os.path.join(here, "pid.tmp"), os.path.join(here, "pid"))
print(json.dumps({"type": "ready", "model": "m"}), flush=True)
print(json.dumps({"type": "token", "delta": "hi"}), flush=True)
if ")PY" + after + R"PY(" == "close":
    os.close(1)
    os.close(2)
while True:
    time.sleep(0.05)
)PY";
}

TEST(LingeringEngineTest, AnEngineThatOutlivesItsOutputIsEndedAfterTheGrace) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    for (bool ignore_term : {false, true}) {
        SCOPED_TRACE(ignore_term ? "ignores the termination signal" : "ends on the termination signal");
        EngineHome home;
        auto bin = write_script(home.dir, "engine/ostrel", stand_in("close", ignore_term));
        BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
        ASSERT_EQ(said(bridge.call("ostrel_chat", chat())), kOkNull);
        pid_t pid = written_pid(home.dir);
        ASSERT_GT(pid, 0);
        // The run ends with its output, while the engine still lives.
        bridge.wait_for_event("vrem://eof");
        EXPECT_TRUE(ends(pid)) << "engine " << pid << " still runs";
        bridge.finish();
        std::vector<std::string> kinds;
        for (const auto& e : bridge.payloads("vrem://event")) kinds.push_back(e["type"]);
        // Ending it adds nothing to the run that was over.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "error.surface"), 0);
        EXPECT_EQ(bridge.payloads("vrem://eof").size(), 1u);
    }
}

TEST(LingeringEngineTest, ADryRunSidecarThatOutlivesItsOutputIsEndedToo) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineHome home;
    const std::string folder = "Projects/ostrel-kestrane-draxelm-engine/.venv/bin";
    write_script(home.dir, folder + "/python", stand_in("close", true));
    BridgeSession bridge(home.env());
    ASSERT_EQ(said(bridge.call("start_dry_run", {{"prompt", "go"}})), kOkNull);
    pid_t pid = written_pid(home.dir, folder);
    ASSERT_GT(pid, 0);
    bridge.wait_for_event("vrem://eof");
    EXPECT_TRUE(ends(pid)) << "sidecar " << pid << " still runs";
    bridge.finish();
}

// Starts a helper in the script's own process group that ignores the
// termination signal and holds none of the script's streams, writes the
// helper's pid beside the script, then does `rest`.
std::string with_helper(const std::string& rest) {
    return "#!/bin/sh\n"
           "here=$(dirname \"$0\")\n"
           "sh -c 'trap \"\" TERM; echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"; exec sleep 120' \"$here/pid\" "
           "</dev/null >/dev/null 2>&1 &\n" +
           rest;
}

TEST(LingeringEngineTest, WhatAnEngineLeavesInItsGroupEndsWithItsRun) {
    const std::string sidecar = "Projects/ostrel-kestrane-draxelm-engine/.venv/bin";
    struct Case {
        const char* name;
        std::string folder;
        std::string rest;
        std::string start;
        size_t eofs;
    } cases[] = {
        {"an engine that exits by itself", "engine",
         "read line\necho '{\"type\":\"ready\"}'\necho '{\"type\":\"done\"}'\nexit 0\n", "ostrel_chat", 1},
        {"an engine that fails", "engine", "read line\necho '{\"type\":\"ready\"}'\nexit 3\n", "ostrel_chat", 2},
        {"a dry-run sidecar", sidecar, "printf '\\000\\000\\000\\0011'\n", "start_dry_run", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHome home;
        auto bin = write_script(home.dir, c.folder + "/" + (c.folder == "engine" ? "ostrel" : "python"),
                                with_helper(c.rest));
        BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
        json args = c.start == "ostrel_chat" ? chat() : json{{"prompt", "go"}};
        ASSERT_EQ(said(bridge.call(c.start, args)), kOkNull);
        pid_t helper = written_pid(home.dir, c.folder);
        ASSERT_GT(helper, 0);
        bridge.wait_for_event("vrem://eof", static_cast<int>(c.eofs));
        EXPECT_TRUE(ends(helper)) << "helper " << helper << " outlived the run";
        bridge.finish();
        EXPECT_EQ(bridge.payloads("vrem://eof").size(), c.eofs);
    }
}

TEST(LingeringEngineTest, NoEngineOutlivesAKilledHarness) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    for (const char* after : {"open", "close"}) {
        SCOPED_TRACE(after);
        EngineHome home;
        auto bin = write_script(home.dir, "engine/ostrel", stand_in(after, true));
        BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
        ASSERT_EQ(said(bridge.call("ostrel_chat", chat())), kOkNull);
        pid_t pid = written_pid(home.dir);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(running(pid));
        bridge.kill_now();
        EXPECT_TRUE(ends(pid)) << "engine " << pid << " outlived the harness";
    }
}

// The program may be killed while a run goes on: what its child started in
// the child's group ends then too, not only the child.
TEST(LingeringEngineTest, NothingAnEngineStartedOutlivesAKilledHarness) {
    const std::string sidecar = "Projects/ostrel-kestrane-draxelm-engine/.venv/bin";
    const std::string forever = "read line\necho '{\"type\":\"ready\"}'\nwhile :; do sleep 1; done\n";
    struct Case {
        const char* name;
        std::string folder;
        std::string start;
    } cases[] = {
        {"an engine", "engine", "ostrel_chat"},
        {"a dry-run sidecar", sidecar, "start_dry_run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHome home;
        auto bin = write_script(home.dir, c.folder + "/" + (c.folder == "engine" ? "ostrel" : "python"),
                                with_helper(forever));
        BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
        json args = c.start == "ostrel_chat" ? chat() : json{{"prompt", "go"}};
        ASSERT_EQ(said(bridge.call(c.start, args)), kOkNull);
        pid_t helper = written_pid(home.dir, c.folder);
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(running(helper));
        bridge.kill_now();
        EXPECT_TRUE(ends(helper)) << "helper " << helper << " outlived the harness";
    }
}

}  // namespace
}  // namespace vantel
