// The sibling commands through the headless harness: the token as a JSON text,
// and a launcher that cannot take the harness's requests from under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/reply.hpp"
#include "support/temp_dir.hpp"
#include "workspace/sibling_token.hpp"

namespace vantel::testing {
namespace {

TEST(SiblingsHarness, TokenAndLaunchAnswerEveryRequest) {
    TempDir dir;
    dir.write(std::string("home/") + kConsoleSettingsPath, R"({"token":"t\u00f6ken"})");
    // A launcher that would swallow whatever input it was given.
    auto stand_in = dir.write("bin/draxe-terminal", "#!/bin/sh\ncat > /dev/null\n");
    std::filesystem::permissions(stand_in, std::filesystem::perms::owner_all);
    dir.write("in.jsonl",
              "{\"id\":1,\"cmd\":\"launch_terminal\"}\n"
              "{\"sleep_ms\":200}\n"
              "{\"id\":2,\"cmd\":\"read_console_token\"}\n"
              "{\"id\":3,\"cmd\":\"read_console_token\",\"args\":{}}\n");
    std::string command = "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                          "' PATH='" + (dir / "bin").string() + ":/usr/bin:/bin' " VANTEL_BRIDGE_BIN " < '" +
                          (dir / "in.jsonl").string() + "' > '" + (dir / "out.jsonl").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir / "out.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], json({{"id", 1}, {"ok", nullptr}}));
    EXPECT_EQ(lines[1], json({{"id", 2}, {"ok", "t\xC3\xB6ken"}}));
    EXPECT_EQ(lines[2], json({{"id", 3}, {"ok", "t\xC3\xB6ken"}}));
}

}  // namespace
}  // namespace vantel::testing
