// Chat runs on a fake engine program through the harness: the request line,
// the first numbers of a fresh process, run ends by exit code, error lines and
// signals, abort, failures before and after the child starts, and how children
// are started.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/bridge_session.hpp"
#include "engine/text.hpp"

namespace vantel {
namespace {

using testing::BridgeSession;
using testing::kOkNull;
using testing::said;
using testing::EngineHome;
using testing::TempDir;
using testing::write_script;

// An engine that records its arguments and request, prints out.txt, then
// err.txt on its error output, and exits with the code in code.txt.
const char* kScriptedEngine = R"SH(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args.txt"
cat > "$dir/request.txt"
cat "$dir/out.txt"
cat "$dir/err.txt" >&2
exit $(cat "$dir/code.txt")
)SH";

struct ScriptedEngine {
    EngineHome home;
    std::filesystem::path bin;

    ScriptedEngine(const std::vector<std::string>& out, const std::vector<std::string>& err, int code) {
        bin = write_script(home.dir, "engine/ostrel", kScriptedEngine);
        set(out, err, code);
    }
    void set(const std::vector<std::string>& out, const std::vector<std::string>& err, int code) const {
        auto join = [](const std::vector<std::string>& lines) {
            std::string text;
            for (const auto& l : lines) text += l + "\n";
            return text;
        };
        home.dir.write("engine/out.txt", join(out));
        home.dir.write("engine/err.txt", join(err));
        home.dir.write("engine/code.txt", std::to_string(code));
    }
    std::map<std::string, std::string> env() const { return home.env({{"OSTREL_BIN", bin.string()}}); }
    std::string request() const { return testing::read_file(home.dir / "engine/request.txt"); }
};

json user_says(const std::string& text) { return {{"messages", {{{"role", "user"}, {"content", text}}}}}; }

TEST(BridgeTest, TheRequestLineAndTheCommandLine) {
    ScriptedEngine engine({}, {}, 0);
    BridgeSession bridge(engine.env());
    struct Case {
        json args;
        std::string line;
    };
    const Case cases[] = {
        {{{"messages", {{{"role", "system"}, {"content", "be brief"}}, {{"role", "user"}, {"content", "hi"}}}}},
         R"({"messages":[{"content":"be brief","role":"system"},{"content":"hi","role":"user"}],"model":"auto","session":"vantel"})"
         "\n"},
        {{{"messages", {{"user", "hi"}, {{"role", "user"}, {"content", "hi"}, {"extra", 1}}}}, {"model", nullptr}},
         R"({"messages":[{"content":"hi","role":"user"},{"content":"hi","role":"user"}],"model":"auto","session":"vantel"})"
         "\n"},
        {{{"messages", json::array()}, {"model", ""}}, R"({"messages":[],"model":"","session":"vantel"})"
                                                       "\n"},
        {{{"messages", json::array({json::array({"a\"b\\c", "line\nnext\ttab \u00e9 \x01"})})}, {"model", "m-2"}},
         "{\"messages\":[{\"content\":\"line\\nnext\\ttab \xc3\xa9 \\u0001\",\"role\":\"a\\\"b\\\\c\"}],"
         "\"model\":\"m-2\",\"session\":\"vantel\"}\n"},
    };
    // Counts the runs so far, because each wait asks for the ends seen in total: the third case
    // waits for the third end.
    int runs = 0;
    for (const auto& c : cases) {
        // Each run starts as soon as the one before has pushed its end.
        ASSERT_EQ(said(bridge.call("ostrel_chat", c.args)), kOkNull) << c.args;
        // The engine reads its input to the end before it exits, so the run's
        // end means the request is complete and the input was closed.
        bridge.wait_for_event("vrem://eof", ++runs);
        EXPECT_EQ(engine.request(), c.line) << c.args;
    }
    // The file is rewritten on each start, so this shows only the last run's arguments: one
    // argument, "headless".
    EXPECT_EQ(testing::read_file(engine.home.dir / "engine/args.txt"), "headless\n");
    bridge.finish();
}

TEST(BridgeTest, TheFirstEventOfAFreshProcessCarriesSeqZero) {
    // The output file holds a ready record and a tool record. A tool record yields both an invoke
    // event and an ok result for the same tool id.
    ScriptedEngine engine({R"({"type":"ready","model":"m"})", R"({"type":"tool","name":"grep","args":{"q":"x"}})"},
                          {}, 0);
    BridgeSession bridge(engine.env());
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("hi"))), kOkNull);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(),
              (std::vector<std::string>{
                  R"(vrem://event {"hud_config":{},"seq":0,"session_id":"vantel","type":"session.start","variant":"m"})",
                  R"(vrem://event {"args":{"q":"x"},"name":"grep","seq":2,"tool_id":"t-1","type":"tool.invoke"})",
                  R"(vrem://event {"duration_ms":0,"result":"","seq":3,"status":"ok","tool_id":"t-1","type":"tool.result"})",
                  "vrem://eof null"}));
}

// Builds the text of an error event, as the harness writes it, for comparison with event_texts.
// The seq defaults to 0 for runs that printed nothing before failing.
std::string surface(const char* code, bool recoverable, const std::string& message, int seq = 0) {
    return "vrem://event " + to_text(json{{"code", code},
                                          {"recoverable", recoverable},
                                          {"seq", seq},
                                          {"type", "error.surface"},
                                          {"veil_message", message}});
}

// An exit code picks the error kind and whether the run can recover. 1 is provider, 2 is input, 3
// is config, 130, 137 and 143 are cancelled, and others are runtime. Code 0 adds no error, even
// with error lines. With no error lines the message names the code, or says "Cancelled by
// operator" for a cancel.
TEST(BridgeTest, ExitCodesAndErrorLines) {
    struct Case {
        int code;
        std::vector<std::string> err;
        // A failed run pushes its end, then the error event, then a second end.
        std::vector<std::string> events;
    };
    const std::string eof = "vrem://eof null";
    // Case code 4: blank and white-space-only error lines are dropped, and the line with text
    // keeps its spaces. Case "\xff": the invalid byte becomes U+FFFD in UTF-8.
    const Case cases[] = {
        {0, {"warning: ignored"}, {eof}},
        {1, {}, {eof, surface("provider", false, "ostrel exited with code 1"), eof}},
        {2, {"first problem", "second problem"}, {eof, surface("input", true, "first problem\nsecond problem"), eof}},
        {3, {}, {eof, surface("config", false, "ostrel exited with code 3"), eof}},
        {130, {}, {eof, surface("cancelled", true, "Cancelled by operator"), eof}},
        {131, {}, {eof, surface("runtime", false, "ostrel exited with code 131"), eof}},
        {137, {}, {eof, surface("cancelled", true, "Cancelled by operator"), eof}},
        {143, {"stopping"}, {eof, surface("cancelled", true, "stopping"), eof}},
        {255, {}, {eof, surface("runtime", false, "ostrel exited with code 255"), eof}},
        {4, {"   ", "", "  spaced word  ", "\t"}, {eof, surface("runtime", false, "  spaced word  "), eof}},
        {1, {"bad byte \xff here"}, {eof, surface("provider", false, "bad byte \xEF\xBF\xBD here"), eof}},
    };
    for (const auto& c : cases) {
        ScriptedEngine engine({}, c.err, c.code);
        BridgeSession bridge(engine.env());
        EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
        bridge.finish();
        EXPECT_EQ(bridge.event_texts(), c.events) << "exit code " << c.code;
    }
}

// The records printed before the exit are relayed first. The exit code then adds its error after
// the first end, and that error's seq counts on from the events before it.
TEST(BridgeTest, RecordEndsAndExitCodesTogether) {
    struct Case {
        const char* name;
        std::vector<std::string> out;
        int code;
        std::vector<std::string> events;
    };
    const std::string eof = "vrem://eof null";
    // "done": the tick's tokens_per_sec is tokens over seconds, 4 / (1000 ms / 1000) = 4.0. An
    // error record is relayed as an error event, and the token after it is not relayed. Output
    // that ends without done gets no session.end and no error at exit 0.
    const Case cases[] = {
        {"done, then exit 3",
         {R"({"type":"done","tokens":4,"elapsed_ms":1000,"ttft_ms":350})"},
         3,
         {R"(vrem://event {"cost_usd":0.0,"seq":0,"tokens_per_sec":4.0,"ttft_ms":350.0,"type":"telemetry.tick","variant":"auto"})",
          R"(vrem://event {"seq":1,"session_id":"vantel","summary":{"elapsed_ms":1000,"reasoning_tokens":0,"tokens":4,"ttft_ms":350},"type":"session.end"})",
          eof, surface("config", false, "ostrel exited with code 3", 2), eof}},
        {"error record, then exit 2",
         {R"({"type":"error","kind":"provider","message":"rate limited"})", R"({"type":"token","delta":"never"})"},
         2,
         {surface("provider", false, "rate limited", 0), eof, surface("input", true, "ostrel exited with code 2", 1),
          eof}},
        {"output ends without done",
         {R"({"type":"token","delta":"par"})"},
         0,
         {R"(vrem://event {"seq":0,"text_chunk":"par","type":"answer.delta"})", eof}},
    };
    for (const auto& c : cases) {
        ScriptedEngine engine(c.out, {}, c.code);
        BridgeSession bridge(engine.env());
        EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
        bridge.finish();
        EXPECT_EQ(bridge.event_texts(), c.events) << c.name;
    }
}

// The script kills itself with SIGKILL after printing a token and an error line. Its token is
// still relayed, but a signal death adds no error event and gets a single end.
TEST(BridgeTest, AnEngineEndedByASignalGetsNoErrorEvent) {
    EngineHome home;
    auto bin = write_script(home.dir, "ostrel", R"SH(#!/bin/sh
cat >/dev/null
echo '{"type":"token","delta":"a"}'
echo "dying" >&2
kill -KILL $$
)SH");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(),
              (std::vector<std::string>{R"(vrem://event {"seq":0,"text_chunk":"a","type":"answer.delta"})",
                                        "vrem://eof null"}));
}

TEST(BridgeTest, ErrorLinesWrittenLastAreInTheMessage) {
    // Many lines written right before the exit: the collector may still be
    // reading them when the exit is seen.
    std::vector<std::string> err;
    for (int i = 0; i < 2000; ++i) err.push_back("trace line " + std::to_string(i));
    std::string joined;
    for (size_t i = 0; i < err.size(); ++i) joined += (i ? "\n" : "") + err[i];
    // The done record yields two events, a tick and session.end, so the error event is the third.
    // It must hold all 2000 lines, joined by newlines, with none lost to the exit arriving first.
    ScriptedEngine engine({R"({"type":"done"})"}, err, 1);
    BridgeSession bridge(engine.env());
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    auto events = bridge.payloads("vrem://event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2]["veil_message"], joined);
}

// The engine exits with code 5 while a background subshell still holds its output open. The late
// token must still be relayed, before the first end, and the error's seq 2 counts both tokens.
TEST(BridgeTest, OutputHeldOpenByAGrandchildIsReadToItsEnd) {
    EngineHome home;
    auto bin = write_script(home.dir, "ostrel", R"SH(#!/bin/sh
cat >/dev/null
echo '{"type":"token","delta":"early"}'
(sleep 0.3; echo '{"type":"token","delta":"late"}') &
exit 5
)SH");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(),
              (std::vector<std::string>{R"(vrem://event {"seq":0,"text_chunk":"early","type":"answer.delta"})",
                                        R"(vrem://event {"seq":1,"text_chunk":"late","type":"answer.delta"})",
                                        "vrem://eof null", surface("runtime", false, "ostrel exited with code 5", 2),
                                        "vrem://eof null"}));
}

// The background sleep keeps the error output open for five seconds after the exit. The test waits
// for the second end, which must arrive without that wait, and the message holds the line written
// before the exit.
TEST(BridgeTest, ErrorOutputHeldOpenByAGrandchildDoesNotHangTheRun) {
    EngineHome home;
    auto bin = write_script(home.dir, "ostrel", R"SH(#!/bin/sh
cat >/dev/null
echo "fatal: no model" >&2
sleep 5 >/dev/null &
exit 1
)SH");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    // Waits for two ends in total: the run's own end and the one after the error event.
    bridge.wait_for_event("vrem://eof", 2);
    EXPECT_EQ(bridge.event_texts(), (std::vector<std::string>{"vrem://eof null",
                                                              surface("provider", false, "fatal: no model"),
                                                              "vrem://eof null"}));
}

TEST(BridgeTest, LongLinesManyLinesAndBadBytes) {
    EngineHome home;
    // One 300000-byte token line, far longer than any single read, must come through whole as one
    // chunk.
    const std::string long_text(300000, 'w');
    home.dir.write("long.txt", long_text);
    auto bin = write_script(home.dir, "ostrel", R"SH(#!/bin/sh
cat >/dev/null
dir=$(dirname "$0")
printf '{"type":"token","delta":"%s"}\n' "$(cat "$dir/long.txt")"
i=0
while [ $i -lt 3000 ]; do echo '{"type":"token","delta":"."}'; i=$((i+1)); done
printf '{"type":"token","delta":"bad \377 byte"}\n'
echo '{"type":"done","tokens":3002}'
)SH");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    auto events = bridge.payloads("vrem://event");
    // 1 long token, plus 3000 dots, plus 1 bad-byte token, plus the tick and session.end from
    // done, gives 3004 events. Exit 0 adds no error, so there is one end.
    ASSERT_EQ(events.size(), 3004u);
    EXPECT_EQ(events[0]["text_chunk"], long_text);
    // The seq numbers count up with no gaps across the 3000 short lines.
    for (size_t i = 1; i <= 3000; ++i) ASSERT_EQ(events[i]["seq"], i);
    EXPECT_EQ(events[3001]["text_chunk"], "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(events[3003]["type"], "session.end");
    EXPECT_EQ(bridge.payloads("vrem://eof").size(), 1u);
}

// When the error output is large, only the tail goes into the message. The tail is at most
// kErrorTailBytes and no more than 64 bytes short of it, and it ends with the last text written.
TEST(BridgeTest, TheErrorMessageKeepsABoundedTailOfTheErrorOutput) {
    struct Case {
        const char* name;
        std::string script;
        std::string last;  // how the message ends
    };
    const Case cases[] = {
        // Two MiB of lines, then the cause.
        {"many lines",
         "i=0; while [ $i -lt 40000 ]; do echo \"line $i: some diagnostic text\"; i=$((i+1)); done >&2\n"
         "echo 'ValueError: the cause' >&2\n",
         "ValueError: the cause"},
        // One line of a MiB that never ends.
        {"one long line", "head -c 1048576 /dev/zero | tr '\\0' 'e' >&2\n", std::string(64, 'e')},
    };
    for (const auto& c : cases) {
        EngineHome home;
        auto bin = write_script(home.dir, "ostrel", "#!/bin/sh\ncat >/dev/null\n" + c.script + "exit 1\n");
        BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
        EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
        bridge.finish();
        auto events = bridge.payloads("vrem://event");
        ASSERT_FALSE(events.empty()) << c.name;
        const std::string message = events.back().value("veil_message", "");
        EXPECT_LE(message.size(), kErrorTailBytes) << c.name;
        EXPECT_GE(message.size(), kErrorTailBytes - 64) << c.name;
        EXPECT_EQ(message.substr(message.size() - c.last.size()), c.last) << c.name;
        if (std::string(c.name) == "many lines") {
            // With many lines, the tail begins at the start of a line rather than partway through
            // one.
            EXPECT_EQ(message.rfind("line ", 0), 0u) << "cut inside a line";
        }
    }
}

// Errors found before the child starts come back as the call's own error, and no end is pushed for
// them.
TEST(BridgeTest, FailuresBeforeTheChildStarts) {
    EngineHome home;
    // The default engine path is under HOME. Only this case's own HOME holds a script there.
    write_script(home.dir, "Projects/ostrel-kestrane/.venv/bin/ostrel", "#!/bin/sh\ncat >/dev/null\n");
    home.dir.write("plain-file", "not a program");
    std::filesystem::create_directories(home.dir / "a-folder");
    const std::string h = home.dir.path().string();
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        std::string answer;  // "ok" or the error text
    };
    // A missing path, an empty path, or a path below a plain file reads as "not found". A folder
    // or a non-executable file fails at spawn with Permission denied. A HOME with a trailing slash
    // still finds the default, while another HOME names its own default path.
    const Case cases[] = {
        {home.env({{"OSTREL_BIN", h + "/missing"}}), {}, "ostrel not found at " + h + "/missing"},
        {home.env({{"OSTREL_BIN", ""}}), {}, "ostrel not found at "},
        {home.env({{"OSTREL_BIN", h + "/a-folder"}}), {}, "spawn: Permission denied"},
        {home.env({{"OSTREL_BIN", h + "/plain-file"}}), {}, "spawn: Permission denied"},
        {home.env({{"OSTREL_BIN", h + "/plain-file/below"}}), {}, "ostrel not found at " + h + "/plain-file/below"},
        {home.env(), {}, "ok"},
        {home.env({{"HOME", h + "/"}}), {}, "ok"},
        {home.env({{"HOME", h + "/elsewhere"}}), {},
         "ostrel not found at " + h + "/elsewhere/Projects/ostrel-kestrane/.venv/bin/ostrel"},
    };
    for (const auto& c : cases) {
        BridgeSession bridge(c.env, c.unset);
        json answer = bridge.call("ostrel_chat", user_says("x"));
        if (c.answer == "ok") {
            EXPECT_EQ(said(answer), kOkNull) << answer;
        } else {
            EXPECT_EQ(answer["err"], c.answer);
        }
        bridge.finish();
        EXPECT_EQ(bridge.payloads("vrem://eof").size(), c.answer == "ok" ? 1u : 0u) << c.answer;
    }
    // With HOME both erased from the map and listed to unset, the default path is built from
    // /nonexistent.
    auto env = home.env();
    env.erase("HOME");
    BridgeSession bridge(env, {"HOME"});
    EXPECT_EQ(bridge.call("ostrel_chat", user_says("x"))["err"],
              "ostrel not found at /nonexistent/Projects/ostrel-kestrane/.venv/bin/ostrel");
    bridge.finish();
}

TEST(BridgeTest, ARelativeEnginePathIsTakenFromTheWorkingFolder) {
    ScriptedEngine engine({R"({"type":"token","delta":"here"})"}, {}, 0);
    // The third argument sets the harness's working folder, and the relative engine path is
    // resolved from it.
    BridgeSession bridge(engine.home.env({{"OSTREL_BIN", "engine/ostrel"}}), {}, engine.home.dir.path().string());
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    ASSERT_EQ(bridge.payloads("vrem://event").size(), 1u);
    EXPECT_EQ(bridge.payloads("vrem://event")[0]["text_chunk"], "here");
}

// The engine exits without reading, so writing 2 MiB of request meets a closed pipe. The call
// returns that write error.
TEST(BridgeTest, AFailedWriteEndsAndForgetsTheChild) {
    EngineHome home;
    auto bin = write_script(home.dir, "ostrel", "#!/bin/sh\nexit 0\n");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    // Far more than a pipe holds, so the write meets the engine's exit.
    const std::string huge(2 << 20, 'q');
    EXPECT_EQ(bridge.call("ostrel_chat", user_says(huge))["err"], "write: Broken pipe");
    // Abort answers ok false: after the failed write the child is no longer tracked. Not even an
    // end is pushed.
    EXPECT_EQ(bridge.call("ostrel_abort")["ok"], false);
    bridge.finish();
    EXPECT_TRUE(bridge.event_texts().empty());
}

// A child must start with no descriptors open from 3 to 1023, no blocked signals and no ignored
// signals. The Python step writes the open descriptors, and the exec'd grep appends the two mask
// lines from /proc.
TEST(BridgeTest, ChildrenStartWithDefaultSignalsAndNoInheritedDescriptors) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    EngineHome home;
    const std::string report = (home.dir / "report.txt").string();
    // The shell's own mask is not read from outside: the shell blocks every
    // signal for a moment around each fork and wait. Its last command
    // replaces it instead and reads the mask and dispositions it was given.
    auto bin = write_script(home.dir, "ostrel", std::string(R"SH(#!/bin/sh
)SH") + testing::kPython + R"SH( -c '
import os, sys
fds = []
for fd in range(3, 1024):
    try:
        os.fstat(fd)
        fds.append(fd)
    except OSError:
        pass
with open(sys.argv[1], "w") as f:
    f.write("fds: %r\n" % fds)
' ")SH" + report + R"SH("
exec grep -E '^Sig(Blk|Ign)' /proc/self/status >> ")SH" + report + "\"\n");
    BridgeSession bridge(home.env({{"OSTREL_BIN", bin.string()}}));
    EXPECT_EQ(said(bridge.call("ostrel_chat", user_says("x"))), kOkNull);
    bridge.finish();
    EXPECT_EQ(testing::read_file(report), "fds: []\nSigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// The engine path does not exist, so the call stops at argument checking. Each answer is an
// argument error with a prefix naming the argument and the command.
TEST(BridgeTest, MessageListArgumentErrors) {
    EngineHome home;
    BridgeSession bridge(home.env({{"OSTREL_BIN", "/nonexistent/ostrel"}}));
    const std::string prefix = "invalid args `messages` for command `ostrel_chat`: ";
    struct Case {
        json messages;
        std::string cause;
    };
    // A message is either an object with string role and content, or an array of two strings in
    // the same order. Other shapes give type or length errors, and a non-array list is rejected as
    // a map.
    const Case cases[] = {
        {json::array({json::object()}), "missing field `role`"},
        {json::array({{{"content", "x"}}}), "missing field `role`"},
        {json::array({{{"role", "user"}}}), "missing field `content`"},
        {json::array({{{"role", 5}, {"content", "x"}}}), "invalid type: integer `5`, expected a string"},
        {json::array({{{"role", "user"}, {"content", nullptr}}}), "invalid type: null, expected a string"},
        {json::array({json::array()}), "invalid length 0, expected struct Message with 2 elements"},
        {json::array({{"user"}}), "invalid length 1, expected struct Message with 2 elements"},
        {json::array({{"user", "hi", "more"}}), "invalid length 3, expected fewer elements in array"},
        {json::array({{"user", 1.5}}), "invalid type: floating point `1.5`, expected a string"},
        {json::array({"user: hi"}), "invalid type: string \"user: hi\", expected struct Message"},
        {json::array({true}), "invalid type: boolean `true`, expected struct Message"},
        {json::object(), "invalid type: map, expected a sequence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge.call("ostrel_chat", {{"messages", c.messages}})["err"], prefix + c.cause) << c.messages;
    }
    EXPECT_EQ(bridge.call("ostrel_chat", {{"messages", json::array()}, {"model", 3}})["err"],
              "invalid args `model` for command `ostrel_chat`: invalid type: integer `3`, expected a string");
    bridge.finish();
}

}  // namespace
}  // namespace vantel
