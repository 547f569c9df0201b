// Stopping a run: ostrel_abort reaches only the latest engine child, and only
// while this program has not reaped it; and no long-running work of the
// engine link keeps other commands waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/bridge_session.hpp"

namespace vantel {
namespace {

using testing::BridgeSession;
using testing::kOkNull;
using testing::said;
using testing::EngineHome;
using testing::write_script;

json chat_with(const std::string& model) {
    return {{"messages", {{{"role", "user"}, {"content", "go"}}}}, {"model", model}};
}

// Reads its request, reports ready with the requested model, and runs until
// the file "release" appears beside it. On SIGTERM it says so and exits 143,
// or, with "ignore" as its mode, it ignores the signal.
std::string python_engine(const char* mode) {
    return std::string("#!") + testing::kPython + R"PY(
import json, os, signal, sys, time
here = os.path.dirname(os.path.abspath(__file__))
model = json.loads(sys.stdin.readline())["model"]
def on_term(signum, frame):
    print(json.dumps({"type": "token", "delta": "term " + model}), flush=True)
    os._exit(143)
signal.signal(signal.SIGTERM, signal.SIG_IGN if ")PY" + mode + R"PY(" == "ignore" else on_term)
print(json.dumps({"type": "ready", "model": model}), flush=True)
while not os.path.exists(os.path.join(here, "release")):
    time.sleep(0.01)
)PY";
}

auto session_started(const std::string& model) {
    return [model](const json& line) {
        return line.value("event", "") == "vrem://event" && line["payload"].value("type", "") == "session.start" &&
               line["payload"].value("variant", "") == model;
    };
}

TEST(AbortTest, OneRunAtATimeIsStoppedAndOnlyWhileItRuns) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineHome home;
    auto bin = write_script(home.dir, "engine/ostrel", python_engine("exit"));
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], false);

    ASSERT_EQ(said(bridge.call("ostrel_chat", chat_with("a"))), kOkNull);
    bridge.wait_for(session_started("a"));
    // A second run, on the engine or on the dry run, does not start while the
    // first one runs: its events could not be told apart.
    EXPECT_EQ(said(bridge.call("ostrel_chat", chat_with("b"))), (json{{"err", "a run is already in progress"}}));
    EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", "b"}})), (json{{"err", "a run is already in progress"}}));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    // The stopped run ends with its output, then the cancelled exit.
    bridge.wait_for_event("vrem://eof", 2);
    // Its exit watch has forgotten it.
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], false);

    // Once it has pushed its end, the next run starts.
    ASSERT_EQ(said(bridge.call("ostrel_chat", chat_with("c"))), kOkNull);
    bridge.wait_for(session_started("c"));
    home.dir.write("engine/release", "");
    bridge.finish();
    std::vector<std::string> kinds;
    for (const auto& e : bridge.payloads("vrem://event")) {
        if (e["type"] == "session.start") continue;
        kinds.push_back(e["type"].get<std::string>() + " " + e.value("text_chunk", e.value("veil_message", "")));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"answer.delta term a", "error.surface Cancelled by operator"}));
    auto errors = bridge.payloads("vrem://event");
    EXPECT_EQ(errors[2]["code"], "cancelled");
    EXPECT_EQ(errors[2]["recoverable"], true);
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 3u);
}

TEST(AbortTest, AnEngineEndedByTheSignalEndsWithOneEndOfStream) {
    EngineHome home;
    auto bin = write_script(home.dir, "ostrel", R"SH(#!/bin/sh
cat >/dev/null
echo '{"type":"ready"}'
echo "about to wait" >&2
exec sleep 600
)SH");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    ASSERT_EQ(said(bridge.call("ostrel_chat", chat_with("m"))), kOkNull);
    bridge.wait_for(session_started("auto"));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(),
              (std::vector<std::string>{
                  R"(vrem://event {"hud_config":{},"seq":0,"session_id":"vantel","type":"session.start","variant":"auto"})",
                  "vrem://eof null"}));
}

TEST(AbortTest, AbortingAgainWhileTheEngineRunsAnswersTrue) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineHome home;
    auto bin = write_script(home.dir, "engine/ostrel", python_engine("ignore"));
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    ASSERT_EQ(said(bridge.call("ostrel_chat", chat_with("m"))), kOkNull);
    bridge.wait_for(session_started("m"));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    home.dir.write("engine/release", "");
    bridge.finish();
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 1u);
    EXPECT_EQ(bridge.payloads("vrem://event").size(), 1u);
}

// Whether a process is gone: no such process, or only its zombie is left for
// a parent that is not this test.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(AbortTest, AnEngineThatIgnoresTheSignalIsKilledWithItsGroupAfterTheGrace) {
    EngineHome home;
    // Ignores SIGTERM, and leaves a process of its own holding the output.
    auto bin = write_script(home.dir, "ostrel", "#!/bin/sh\ntrap '' TERM\ncat >/dev/null\nsleep 600 &\necho $! > \"" +
                                                    (home.dir / "helper").string() +
                                                    "\"\necho '{\"type\":\"ready\"}'\nwhile :; do sleep 0.05; done\n");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    ASSERT_EQ(said(bridge.call("ostrel_chat", chat_with("m"))), kOkNull);
    bridge.wait_for(session_started("auto"));
    const pid_t helper = std::stoi(testing::read_file(home.dir / "helper"));
    auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    bridge.wait_for_event("vrem://eof", 2);
    // The engine had its grace period before it was killed.
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(2500));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], false);
    bridge.finish();

    auto events = bridge.payloads("vrem://event");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["type"], "error.surface");
    EXPECT_EQ(events[1]["code"], "cancelled");
    EXPECT_EQ(events[1]["veil_message"], "Cancelled by operator");
    EXPECT_EQ(events[1]["recoverable"], true);
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 2u);
    // What the engine started went with it.
    bool gone = false;
    for (int i = 0; i < 200 && !(gone = process_gone(helper)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone) << "helper " << helper << " still runs";
}

TEST(AbortTest, StopReachesADryRunThatIgnoresTheSignal) {
    EngineHome home;
    const auto ready = home.dir / "ready";
    write_script(home.dir, "Projects/ostrel-kestrane-draxelm-engine/.venv/bin/python",
                 "#!/bin/sh\ntrap '' TERM\n: > \"" + ready.string() + "\"\nwhile :; do sleep 0.05; done\n");
    BridgeSession bridge(home.env({{"OSTREL_BIN", (home.dir / "missing").string()}}));
    EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", "p"}})), kOkNull);
    // Stopped only once it ignores the signal.
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));
    auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);
    bridge.wait_for_event("vrem://eof", 1);
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(2500));
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], false);
    bridge.finish();
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 1u);
}

TEST(AbortTest, LongRunningWorkDoesNotDelayOtherCommands) {
    // One program plays the engine, its interpreter and the sidecar; each
    // waits for the release file, and the introspection answers only then.
    EngineHome home;
    const std::string bin = "Projects/ostrel-kestrane-draxelm-engine/.venv/bin/";
    const std::string release = (home.dir / "release").string();
    const std::string waiter = "#!/bin/sh\n[ \"$1\" = headless ] && cat >/dev/null && echo '{\"type\":\"ready\"}'\nwhile [ ! -e \"" +
                               release + "\" ]; do sleep 0.1; done\n[ \"$1\" = -c ] && echo '{}'\nexit 0\n";
    write_script(home.dir, bin + "ostrel", waiter);
    write_script(home.dir, bin + "python", waiter);
    BridgeSession bridge(home.env({{"OSTREL_BIN", (home.dir / bin / "ostrel").string()}}));

    constexpr int kEach = 12;
    for (int i = 0; i < kEach; ++i) bridge.send({{"id", 1000 + i}, {"cmd", "ostrel_introspect"}});
    // The one run waits for the release too; the runs asked for meanwhile are
    // answered at once with the refusal, not held behind it.
    const json busy = {{"err", "a run is already in progress"}};
    EXPECT_EQ(said(bridge.call("ostrel_chat", chat_with("m"))), kOkNull);
    for (int i = 1; i < kEach; ++i) EXPECT_EQ(said(bridge.call("ostrel_chat", chat_with("m"))), busy);
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", "p"}})), busy);
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], true);

    home.dir.write("release", "");
    bridge.finish();
    int introspections = 0;
    for (const auto& line : bridge.lines()) {
        if (line.contains("id") && line["id"].is_number() && line["id"].get<int>() >= 1000) {
            EXPECT_EQ(line["ok"], json::parse(R"({"models":[],"source":"","tools":[]})"));
            ++introspections;
        }
    }
    EXPECT_EQ(introspections, kEach);
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 1u);
}

}  // namespace
}  // namespace vantel
