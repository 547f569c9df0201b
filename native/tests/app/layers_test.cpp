// The folders' one-way includes, and the version the program and the page
// share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.hpp"

namespace vantel {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VANTEL_SOURCE_DIR;

// The project folders named by the quoted includes of every file below `folder`.
std::vector<std::pair<std::string, std::string>> included_folders(const std::string& folder) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"/]+)/[^"]*")re");
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src" / folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line))
            if (std::regex_search(line, match, include))
                found.emplace_back(fs::relative(entry.path(), kSource).string(), match[1]);
    }
    return found;
}

TEST(Layers, TheGroundIncludesNothingButItself) {
    for (const auto& [file, folder] : included_folders("base")) EXPECT_EQ(folder, "base") << file;
}

TEST(Layers, NoSubsystemIncludesTheAssemblyOrAShell) {
    for (const char* subsystem : {"db", "engine", "pty", "workspace", "assets"}) {
        for (const auto& [file, folder] : included_folders(subsystem)) {
            EXPECT_NE(folder, "app") << file;
            EXPECT_NE(folder, "shell") << file;
            EXPECT_NE(folder, "harness") << file;
        }
    }
}

TEST(Layers, SubsystemsReachEachOtherOnlyThroughTheGround) {
    for (const char* subsystem : {"db", "engine", "pty", "workspace", "assets"}) {
        for (const auto& [file, folder] : included_folders(subsystem))
            EXPECT_TRUE(folder == subsystem || folder == "base") << file << " includes " << folder;
    }
}

TEST(Layers, TheAssemblyIncludesNoShell) {
    for (const auto& [file, folder] : included_folders("app")) {
        EXPECT_NE(folder, "shell") << file;
        EXPECT_NE(folder, "harness") << file;
    }
}

TEST(Version, TheProgramAndThePageShareOne) {
    std::ifstream in(kSource / ".." / "web" / "package.json");
    ASSERT_TRUE(in) << "web/package.json";
    std::stringstream text;
    text << in.rdbuf();
    auto package = nlohmann::json::parse(text.str());
    EXPECT_EQ(package.at("version").get<std::string>(), kVersion);
    EXPECT_EQ(std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                  std::to_string(kVersionPatch),
              kVersion);
}

}  // namespace
}  // namespace vantel
