// The dry-run relay: frames split at every byte, and the sidecar started with
// its exact command line, relayed to its end.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "engine/bridge_session.hpp"
#include "engine/dry_run.hpp"

namespace vantel {
namespace {

using testing::BridgeSession;
using testing::kOkNull;
using testing::said;
using testing::EngineHome;

// Prefixes a body with its length as four big-endian bytes. For example, a 300-byte body gets the
// bytes 0, 0, 1, 44 before it.
std::string frame(const std::string& body) {
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::string out = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
    return out + body;
}

// One input stream with what it should produce: the bytes fed to the decoder, the values relayed,
// and how many bytes stay buffered at the end.
struct Stream {
    const char* name;
    std::string bytes;
    std::vector<std::string> values;  // relayed values, as written
    size_t left_pending;
};

// Each body must hold exactly one JSON value, with surrounding white space allowed. Empty bodies,
// two values, stray bytes, bad UTF-8, broken syntax and nesting 300 deep are each dropped without
// disturbing the frames that follow. An unfinished length or body stays pending, for example 4
// length bytes plus "[" leaves 5.
std::vector<Stream> streams() {
    const std::string big(5000, 'x');
    return {
        {"members come out sorted",
         frame(R"({"type":"answer.delta","text_chunk":"hi","seq":7})"),
         {R"({"seq":7,"text_chunk":"hi","type":"answer.delta"})"}, 0},
        {"three frames in order", frame("1") + frame("[2]") + frame(R"({"a":3})"), {"1", "[2]", R"({"a":3})"}, 0},
        {"bare number and string", frame(" 42 ") + frame(R"("text")"), {"42", R"("text")"}, 0},
        {"empty frame, then a valid one", frame("") + frame("true"), {"true"}, 0},
        {"trailing newline allowed, two values dropped", frame("{}\n") + frame("1 2") + frame("null"),
         {"{}", "null"}, 0},
        // A body is read whole, by its length: a NUL byte is no white space
        // and ends nothing.
        {"a value, a NUL, then bytes dropped",
         frame(std::string("[1]\0}}garbage", 13)) + frame(std::string("123\0", 4)) +
             frame(std::string("7 \0", 4)) + frame("8"),
         {"8"}, 0},
        {"a value then white space", frame(" [1] \t\r\n "), {"[1]"}, 0},
        {"two values dropped", frame("[1][2]") + frame("{} {}") + frame("9"), {"9"}, 0},
        {"an empty body dropped", frame("") + frame(" ") + frame("[]"), {"[]"}, 0},
        {"bad body dropped", frame("{\"a\":\"\xff\"}") + frame("{oops") + frame("3"), {"3"}, 0},
        {"repeated key keeps the last", frame(R"({"k":1,"k":2})"), {R"({"k":2})"}, 0},
        {"nested past the limit dropped", frame(std::string(300, '[') + std::string(300, ']')) + frame("0"),
         {"0"}, 0},
        {"body longer than a read", frame("\"" + big + "\""), {"\"" + big + "\""}, 0},
        {"incomplete last frame stays pending", frame("1") + frame("[2]").substr(0, 5), {"1"}, 5},
        {"incomplete length stays pending", frame("1") + std::string("\0\0", 2), {"1"}, 2},
    };
}

// Feeds the pieces in order to one decoder. It collects each relayed value as text and reports the
// bytes still buffered through pending.
std::vector<std::string> decode(const std::vector<std::string_view>& pieces, size_t& pending) {
    std::vector<std::string> out;
    FrameDecoder decoder([&out](const json& value) { out.push_back(to_text(value)); });
    for (auto piece : pieces) decoder.feed(piece);
    pending = decoder.pending();
    return out;
}

TEST(FrameDecoderTest, EveryStreamSplitAtEveryByte) {
    for (const auto& s : streams()) {
        std::string_view bytes = s.bytes;
        // Cut runs through both ends, so the empty first piece and the empty second piece are both
        // tried.
        for (size_t cut = 0; cut <= bytes.size(); ++cut) {
            size_t pending = 0;
            auto values = decode({bytes.substr(0, cut), bytes.substr(cut)}, pending);
            EXPECT_EQ(values, s.values) << s.name << ", cut at " << cut;
            EXPECT_EQ(pending, s.left_pending) << s.name << ", cut at " << cut;
        }
        std::vector<std::string_view> bytewise;
        for (size_t i = 0; i < bytes.size(); ++i) bytewise.push_back(bytes.substr(i, 1));
        size_t pending = 0;
        EXPECT_EQ(decode(bytewise, pending), s.values) << s.name << ", byte by byte";
        EXPECT_EQ(pending, s.left_pending) << s.name << ", byte by byte";
    }
}

// No value may come out early: each byte but the last leaves the output empty, and the last byte
// relays the frame and leaves nothing pending.
TEST(FrameDecoderTest, AFrameIsRelayedWhenItsLastByteArrives) {
    std::vector<std::string> out;
    FrameDecoder decoder([&out](const json& value) { out.push_back(to_text(value)); });
    const std::string bytes = frame("[1,2]");
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        decoder.feed(bytes.substr(i, 1));
        EXPECT_TRUE(out.empty()) << "after byte " << i;
    }
    decoder.feed(bytes.substr(bytes.size() - 1));
    EXPECT_EQ(out, std::vector<std::string>{"[1,2]"});
    EXPECT_EQ(decoder.pending(), 0u);
}

TEST(DryRunTest, CommandLineAndEnvironment) {
    // The engine folder is built by plain joining, so a HOME ending in a slash gives a double
    // slash. The prompt is the last argument, and an empty prompt is kept.
    auto command = dry_run_command("/home/op/", "");
    EXPECT_EQ(command.engine_folder, "/home/op//Projects/ostrel-kestrane-draxelm-engine");
    const std::vector<std::string> argv = {"/home/op//Projects/ostrel-kestrane-draxelm-engine/.venv/bin/python",
                                           "-m", "draxelm", "dry-run", "--vrem", "--pace", "60", "--prompt", ""};
    EXPECT_EQ(command.argv, argv);
}

// A sidecar that records how it was started and writes the frames of
// frames.bin in the pieces listed in splits.txt (byte counts), flushing each.
const char* kSidecar = R"PY(#!/usr/bin/python3
import json, os, sys, time
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "started.jsonl"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "pythonpath": os.environ.get("PYTHONPATH"),
                        "stdin": sys.stdin.read()}) + "\n")
data = open(os.path.join(here, "frames.bin"), "rb").read()
splits = [int(n) for n in open(os.path.join(here, "splits.txt")).read().split()]
out = sys.stdout.buffer
pos = 0
for n in splits + [len(data)]:
    out.write(data[pos:pos + n])
    out.flush()
    pos += n
    time.sleep(0.01)
sys.stderr.write("noise on the error output\n" * 1000)
)PY";

// Places the script at the python path the dry run uses, with its frame and split files beside it.
// Bin names that folder, not the script.
struct Sidecar {
    EngineHome home;
    std::filesystem::path bin;

    Sidecar(const std::string& frames, const std::string& splits) {
        bin = home.dir.path() / "Projects/ostrel-kestrane-draxelm-engine/.venv/bin";
        testing::write_script(home.dir, "Projects/ostrel-kestrane-draxelm-engine/.venv/bin/python", kSidecar);
        home.dir.write("Projects/ostrel-kestrane-draxelm-engine/.venv/bin/frames.bin", frames);
        home.dir.write("Projects/ostrel-kestrane-draxelm-engine/.venv/bin/splits.txt", splits);
    }
};

TEST(DryRunTest, RelaysTheSidecarsFramesThenTheEnd) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    // The second frame is invalid and is dropped. The third has no seq and gets none added, while
    // the first keeps its seq of 99.
    const std::string frames = frame(R"({"type":"session.start","seq":99})") + frame("{bad") +
                               frame(R"({"type":"answer.delta","text_chunk":"é"})") + frame(R"({"type":"x"})");
    // Splits inside the first length, inside a body, and a half frame at the end.
    Sidecar sidecar(frames.substr(0, frames.size() - 3), "2 9 1 30");
    // The PYTHONPATH given here must be replaced by the engine folder.
    BridgeSession bridge(sidecar.home.env({{"PYTHONPATH", "/elsewhere"}}));
    EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", "say \"hi\" --now"}})), kOkNull);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(),
              (std::vector<std::string>{R"(vrem://event {"seq":99,"type":"session.start"})",
                                        R"(vrem://event {"text_chunk":"é","type":"answer.delta"})",
                                        "vrem://eof null"}));
    json started = json::parse(testing::read_file(sidecar.bin / "started.jsonl"));
    // The prompt, with its quotes and a leading dash pair, reaches the sidecar as one argument.
    EXPECT_EQ(started["argv"], json({"-m", "draxelm", "dry-run", "--vrem", "--pace", "60", "--prompt",
                                     "say \"hi\" --now"}));
    EXPECT_EQ(started["pythonpath"], (sidecar.home.dir.path() / "Projects/ostrel-kestrane-draxelm-engine").string());
    // The harness's own input, the command stream, is not the sidecar's.
    EXPECT_EQ(started["stdin"], "");
}

TEST(DryRunTest, SilentSidecarsEachEndTheirOwnStream) {
    if (!testing::have_python()) GTEST_SKIP() << "no " << testing::kPython;
    Sidecar sidecar("", "");
    BridgeSession bridge(sidecar.home.env());
    EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", ""}})), kOkNull);
    // Waits for the first sidecar's end before starting the second, since only one run goes at a
    // time.
    bridge.wait_for_event("vrem://eof");
    // The second starts as soon as the first has pushed its end: one run at a
    // time.
    EXPECT_EQ(said(bridge.call("start_dry_run", {{"prompt", "again"}})), kOkNull);
    bridge.finish();
    EXPECT_EQ(bridge.event_texts(), (std::vector<std::string>{"vrem://eof null", "vrem://eof null"}));
    // Each sidecar was started with its own prompt.
    std::multiset<std::string> prompts;
    std::istringstream started(testing::read_file(sidecar.bin / "started.jsonl"));
    for (std::string line; std::getline(started, line);) prompts.insert(json::parse(line)["argv"].back());
    EXPECT_EQ(prompts, (std::multiset<std::string>{"", "again"}));
}

TEST(DryRunTest, StartFailures) {
    // Each block uses its own harness. A failed start returns an error and pushes no events.
    EngineHome home;
    {
        auto env = home.env();
        env.erase("HOME");
        BridgeSession bridge(env, {"HOME"});
        EXPECT_EQ(bridge.call("start_dry_run", {{"prompt", "x"}})["err"],
                  "failed to spawn ostrel-engine sidecar: HOME must be set");
        bridge.finish();
        EXPECT_TRUE(bridge.event_texts().empty());
    }
    {
        BridgeSession bridge(home.env());
        EXPECT_EQ(bridge.call("start_dry_run", {{"prompt", "x"}})["err"],
                  "failed to spawn ostrel-engine sidecar: No such file or directory (os error 2)");
        // Without a prompt the call fails on its arguments. Only the start of the message is
        // compared.
        EXPECT_EQ(bridge.call("start_dry_run", json::object())["err"].get<std::string>().rfind(
                      "invalid args `prompt` for command `start_dry_run`", 0),
                  0u);
        bridge.finish();
        EXPECT_TRUE(bridge.event_texts().empty());
    }
}

}  // namespace
}  // namespace vantel
