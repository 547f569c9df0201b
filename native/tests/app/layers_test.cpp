// The folders' one-way includes, found by walking src, and the version the
// program and the page share.
#include <gtest/gtest.h>

#include <algorithm>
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

// Root of the native sources, taken from VANTEL_SOURCE_DIR; src and ../web are found relative to
// it.
const fs::path kSource = VANTEL_SOURCE_DIR;

// The folders under src, lowest layer first: the ground, the subsystems, the
// assembly, the shells. A new folder goes into one of these layers.
const std::vector<std::vector<std::string>> kLayers = {
    {"base"},
    {"db", "engine", "pty", "workspace", "assets"},
    {"app"},
    {"shell", "harness"},
};
// These are indexes into kLayers, so they must follow its order.
constexpr int kGround = 0;
constexpr int kSubsystems = 1;
constexpr int kAssembly = 2;

// The layer of a folder under src, or -1 when it is in none.
int layer_of(const std::string& folder) {
    // A linear search that returns the first match, so a folder listed in two layers counts as the
    // lower one.
    for (size_t layer = 0; layer < kLayers.size(); ++layer)
        for (const auto& known : kLayers[layer])
            if (known == folder) return static_cast<int>(layer);
    return -1;
}

// Every folder directly under src, found by walking it.
std::vector<std::string> source_folders() {
    std::vector<std::string> found;
    // Only folders count; a file lying directly in src has no layer and is not checked. Sorting
    // keeps failure messages in a stable order.
    for (const auto& entry : fs::directory_iterator(kSource / "src"))
        if (entry.is_directory()) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

// The folders under src that stand in the given layer.
std::vector<std::string> folders_in(int layer) {
    std::vector<std::string> found;
    for (const auto& folder : source_folders())
        if (layer_of(folder) == layer) found.push_back(folder);
    return found;
}

// The project folders named by the quoted includes of every file below `folder`.
std::vector<std::pair<std::string, std::string>> included_folders(const std::string& folder) {
    // Matches a quoted include whose path has a slash and captures the part before the first
    // slash. For example, "app/renderer.hpp" gives app, while an include without a slash, or one
    // in angle brackets, gives nothing. The match is anchored at the start of the line, so an
    // include commented out with // is not counted.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"/]+)/[^"]*")re");
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "src" / folder)) {
        // Every regular file is scanned, not only sources and headers.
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

// Checks both directions: every real folder is listed, and every listed folder still exists.
TEST(Layers, EveryFolderUnderSrcHasALayer) {
    const auto folders = source_folders();
    EXPECT_FALSE(folders.empty()) << (kSource / "src").string();
    for (const auto& folder : folders)
        EXPECT_NE(layer_of(folder), -1)
            << "src/" << folder << " is in no layer: add it to kLayers in tests/app/layers_test.cpp";
    for (const auto& layer : kLayers)
        for (const auto& folder : layer)
            EXPECT_TRUE(fs::is_directory(kSource / "src" / folder))
                << "kLayers names src/" << folder << ", which is gone";
}

TEST(Layers, TheGroundIncludesNothingButItself) {
    const auto ground = folders_in(kGround);
    ASSERT_FALSE(ground.empty());
    for (const auto& base : ground)
        for (const auto& [file, folder] : included_folders(base)) EXPECT_EQ(folder, base) << file;
}

TEST(Layers, NoSubsystemIncludesTheAssemblyOrAShell) {
    const auto subsystems = folders_in(kSubsystems);
    ASSERT_FALSE(subsystems.empty());
    for (const auto& subsystem : subsystems) {
        for (const auto& [file, folder] : included_folders(subsystem)) {
            EXPECT_NE(layer_of(folder), -1) << file << " includes " << folder << ", which is in no layer";
            // This only checks the rank: a subsystem may include the ground or a subsystem. The
            // next test narrows that to its own folder.
            EXPECT_LE(layer_of(folder), kSubsystems) << file << " includes " << folder;
        }
    }
}

// There is no check for emptiness here, because NoSubsystemIncludesTheAssemblyOrAShell already
// asserts that the layer has folders.
TEST(Layers, SubsystemsReachEachOtherOnlyThroughTheGround) {
    for (const auto& subsystem : folders_in(kSubsystems)) {
        for (const auto& [file, folder] : included_folders(subsystem))
            EXPECT_TRUE(folder == subsystem || layer_of(folder) == kGround) << file << " includes " << folder;
    }
}

TEST(Layers, TheAssemblyIncludesNoShell) {
    const auto assembly = folders_in(kAssembly);
    ASSERT_FALSE(assembly.empty());
    for (const auto& app : assembly) {
        for (const auto& [file, folder] : included_folders(app)) {
            EXPECT_NE(layer_of(folder), -1) << file << " includes " << folder << ", which is in no layer";
            EXPECT_LE(layer_of(folder), kAssembly) << file << " includes " << folder;
        }
    }
}

TEST(Layers, EveryFolderIncludesItselfAndLowerLayersOnly) {
    for (const auto& from : source_folders()) {
        const int layer = layer_of(from);
        if (layer == -1) continue;  // reported by EveryFolderUnderSrcHasALayer
        for (const auto& [file, folder] : included_folders(from)) {
            const int to = layer_of(folder);
            // Other folders must be strictly lower. So shell and harness, which share a layer, may
            // not include each other, though each may include app.
            EXPECT_TRUE(folder == from || (to != -1 && to < layer)) << file << " includes " << folder;
        }
    }
}

// The version in ../web/package.json must equal kVersion, and kVersion must be its three parts
// joined with dots; for example 1, 4 and 0 give "1.4.0".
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
