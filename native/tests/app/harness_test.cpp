// The headless harness's line protocol, driven as a separate process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "base/reply.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

// What one harness run produced: its exit code, each line of standard output parsed as JSON, and
// the text of standard error.
struct BridgeRun {
    int status;
    std::vector<json> lines;
    std::string err;
};

// Runs the bridge binary through the shell with HOME and XDG_DATA_HOME pointing inside the
// temporary folder, so the harness finds its files and database there. Input, output and errors
// pass through files, and the call returns only once the process has ended.
BridgeRun run_bridge(const testing::TempDir& dir, const std::string& input) {
    auto in = dir.write("in.jsonl", input);
    std::string command = "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                          "' " VANTEL_BRIDGE_BIN " < '" + in.string() + "' > '" + (dir / "out").string() +
                          "' 2> '" + (dir / "err").string() + "'";
    int status = std::system(command.c_str());
    // WEXITSTATUS gives the code the harness exited with.
    BridgeRun run{WEXITSTATUS(status), {}, testing::read_file(dir / "err")};
    std::istringstream out(testing::read_file(dir / "out"));
    // Every output line must be a single JSON value; json::parse throws on anything else, and that
    // fails the test.
    for (std::string line; std::getline(out, line);) run.lines.push_back(json::parse(line));
    return run;
}

TEST(HarnessTest, AnswersEachLineAndReportsBadOnes) {
    testing::TempDir dir;
    dir.write("home/Projects/demo/readme.md", "hi");
    using namespace std::string_literals;
    // The s suffix makes the joined literal a std::string with its full length, so the embedded
    // NUL and the text after it reach the harness. Without the suffix the string would end at the
    // NUL.
    BridgeRun run = run_bridge(dir,
                         "not json\n"
                         "[1,2]\n"
                         // A line is read whole: a NUL byte after the request makes it no JSON text.
                         "{\"id\":8,\"cmd\":\"shell.app.info\"}\0 junk\n"s +
                         "{\"id\":\"7\",\"cmd\":\"x\"}\n"
                         "{\"id\":1}\n"
                         "\n"
                         "{\"sleep_ms\":5}\n"
                         "{\"id\":2,\"cmd\":\"shell.fs.read_text_file\",\"args\":{\"path\":\"Projects/demo/readme.md\"}}\n"
                         "{\"id\":3,\"cmd\":\"shell.fs.read_dir\",\"args\":{\"path\":\"Documents\"}}\n"
                         "{\"id\":4,\"cmd\":\"shell.window.minimize\"}\n"
                         "{\"id\":5,\"cmd\":\"no_such_command\"}\n"
                         "{\"id\":-6,\"cmd\":\"shell.app.info\"}\n");
    // The exit status is 0 even though several lines are bad: a bad line gets an error answer and
    // the harness goes on. The stderr text is printed if the check fails.
    EXPECT_EQ(run.status, 0) << run.err;
    // Twelve input lines give ten answers, because the blank line and the sleep_ms line get none.
    // Requests without a usable id are answered with id null, a string id is refused, and a
    // negative id is served like any other.
    std::vector<json> expected = {
        json::parse(R"({"id":null,"err":"bad request: not a JSON object"})"),
        json::parse(R"({"id":null,"err":"bad request: not a JSON object"})"),
        json::parse(R"({"id":null,"err":"bad request: not a JSON object"})"),
        json::parse(R"({"id":null,"err":"bad request: `id` must be an integer"})"),
        json::parse(R"({"id":null,"err":"bad request: `cmd` must be a string"})"),
        json::parse(R"({"id":2,"ok":"hi"})"),
        json::parse(R"({"id":3,"err":"not allowed: Documents"})"),
        json::parse(R"({"id":4,"err":"the headless harness has no windows"})"),
        json::parse(R"({"id":5,"err":"command no_such_command not found"})"),
        json::parse(R"({"id":-6,"ok":{"name":"Draxe Vantel","version":"0.9.12"}})"),
    };
    // Answers of different workers may interleave; each call gets its own.
    auto sorted = [](std::vector<json> lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) out.push_back(line.dump());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Both sides are turned into sorted lists of dumped text, so the comparison ignores the order
    // in which answers arrive.
    EXPECT_EQ(sorted(run.lines), sorted(expected));
    // The database appears under XDG_DATA_HOME, so the harness placed its store where that
    // variable points.
    EXPECT_TRUE(std::filesystem::exists(dir / "data/com.draxe.vantel/vantel.db"));
}

TEST(HarnessTest, ArgumentsAreReadAsSentAndTooDeepOnesAreRefused) {
    testing::TempDir dir;
    // 90000 levels of nesting, far beyond the 128-level limit that the answers name.
    const std::string deep = std::string(90000, '[') + std::string(90000, ']');
    BridgeRun run = run_bridge(dir,
                               "{\"id\":1,\"cmd\":\"db_create_conversation\",\"args\":{\"title\":\"Emoji \\ud83d\"}}\n"
                               "{\"id\":2,\"cmd\":\"db_create_conversation\",\"args\":{\"title\":" + deep + "}}\n"
                               "{\"id\":3,\"cmd\":\"shell.app.info\"}\n"
                               "{\"cmd\":\"db_create_conversation\",\"args\":{\"title\":" + deep + "},\"id\":4}\n"
                               "{\"args\":{\"id\":5,\"t\":" + deep + "}}\n");
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, json> by_id;
    // Answers are keyed by their dumped id, so a null id becomes "null". The two null answers
    // overwrite each other under that key, which is why they are counted separately below.
    for (const auto& line : run.lines) by_id[line["id"].dump()] = line;
    // The lone half of a pair reads as U+FFFD; the title is kept.
    EXPECT_EQ(by_id["1"]["ok"]["title"], "Emoji \xEF\xBF\xBD") << by_id["1"].dump();
    // A request too deep to read whole keeps the id it names before its deep
    // part; one that names it after, or only deeper down, is answered without.
    EXPECT_EQ(by_id["2"], json::parse(R"({"id":2,"err":"bad request: nested more than 128 levels deep"})"));
    // Request 4 names its id only after its deep part, and request 5 names one only inside args.
    // Both are answered with id null.
    EXPECT_EQ(by_id["null"], json::parse(R"({"id":null,"err":"bad request: nested more than 128 levels deep"})"));
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(), [](const json& l) { return l["id"].is_null(); }), 2);
    // A request after the too-deep ones is still served, so refusing a line does not stop the
    // harness.
    EXPECT_TRUE(by_id["3"].contains("ok"));
}

TEST(HarnessTest, AStoreThatCannotOpenEndsTheHarness) {
    testing::TempDir dir;
    // A folder at the database's path makes opening the store fail.
    std::filesystem::create_directories(dir / "data/com.draxe.vantel/vantel.db");
    BridgeRun run = run_bridge(dir, "{\"id\":1,\"cmd\":\"shell.app.info\"}\n");
    // Exit code 1 and no answer at all: the harness ends instead of serving the request.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.lines.empty());
    // rfind with position 0 checks that stderr starts with the prefix.
    EXPECT_EQ(run.err.rfind("open vantel.db: ", 0), 0u) << run.err;
}

}  // namespace
}  // namespace vantel
