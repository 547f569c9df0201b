// The terminal through the headless harness: events and answers as lines, and
// a session still running at the end of input ends with its last events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/reply.hpp"
#include "support/temp_dir.hpp"

namespace vantel::testing {
namespace {

// Feeds the lines to the bridge binary as its whole standard input and parses each line of its
// standard output as JSON. SHELL is pinned to /bin/sh, and HOME and XDG_DATA_HOME point into the
// temporary directory.
std::vector<json> run_bridge(const TempDir& dir, const std::vector<std::string>& lines) {
    std::ofstream in(dir / "in.jsonl");
    for (const auto& l : lines) in << l << "\n";
    in.close();
    std::string command = "env SHELL=/bin/sh HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" +
                          (dir / "data").string() + "' " VANTEL_BRIDGE_BIN " < '" + (dir / "in.jsonl").string() +
                          "' > '" + (dir / "out.jsonl").string() + "'";
    // Only home is created; it exists before the command runs and the shell starts in it.
    std::filesystem::create_directories(dir / "home");
    // A nonzero exit status fails the test, but whatever output was written is still parsed and
    // returned.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir / "out.jsonl");
    std::vector<json> parsed;
    for (std::string line; std::getline(out, line);) parsed.push_back(json::parse(line));
    return parsed;
}

TEST(TerminalHarness, RunningSessionEndsWithTheInput) {
    TempDir dir;
    // The sleep_ms line is a pause for the harness rather than a command, so it gets no answer.
    // The quotes in 'r''eady' keep the terminal's echo of the typed line from containing ready, so
    // only printf's output can match.
    auto out = run_bridge(dir, {
                                   R"({"id":1,"cmd":"pty_spawn","args":{"rows":24,"cols":80,"cwd":null}})",
                                   R"({"id":2,"cmd":"pty_write","args":{"data":"printf 'r''eady\\n'\n"}})",
                                   R"({"sleep_ms":300})",
                                   R"({"id":3,"cmd":"pty_resize","args":{"rows":30,"cols":90}})",
                               });
    std::string text;
    std::vector<std::string> order;
    for (const auto& line : out) {
        // Lines with an event field are events; every other line answers a command by its id.
        if (line.contains("event")) {
            std::string name = line["event"];
            if (name == "pty://data") {
                text += line["payload"].get<std::string>();
            } else {
                order.push_back(name + "=" + line["payload"].dump());
            }
        } else {
            // Each command here succeeds, answering ok with null.
            EXPECT_TRUE(line.contains("ok") && line["ok"].is_null()) << line.dump();
            order.push_back("answer " + line["id"].dump());
        }
    }
    EXPECT_NE(text.find("ready\r\n"), std::string::npos) << text;
    // Five entries besides data: three answers in command order, then eof and exit, sent after the
    // input runs out and the harness ends the session.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"answer 1", "answer 2", "answer 3"}));
    // The end events come in either order; the harness ended the shell.
    std::sort(order.begin() + 3, order.end());
    EXPECT_EQ(order[3], "pty://eof=null");
    // The exit payload 1 is the same value a kill reports for a shell ended by hang-up.
    EXPECT_EQ(order[4], "pty://exit=1");
}

TEST(TerminalHarness, ArgumentsAreCheckedBeforeTheSessionStarts) {
    TempDir dir;
    auto out = run_bridge(dir, {
                                   R"({"id":1,"cmd":"pty_spawn","args":{"rows":-1,"cols":80}})",
                                   R"({"id":2,"cmd":"pty_write","args":{}})",
                                   R"({"id":3,"cmd":"pty_write","args":{"data":"x"}})",
                               });
    ASSERT_EQ(out.size(), 3u);
    // rfind from position 0 checks that the message starts with this text, leaving the rest free.
    EXPECT_EQ(out[0]["err"].get<std::string>().rfind("invalid args `rows` for command `pty_spawn`", 0), 0u);
    EXPECT_EQ(out[1]["err"].get<std::string>().rfind("invalid args `data` for command `pty_write`", 0), 0u);
    // The rejected spawn started nothing, so even a valid write finds no session.
    EXPECT_EQ(out[2]["err"], "pty is not running");
}

}  // namespace
}  // namespace vantel::testing
