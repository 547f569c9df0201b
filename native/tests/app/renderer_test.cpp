// Which renderer the web engine is left with on machines with and without a GPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/renderer.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

TEST(RendererTest, OnlyAnOpenableRenderNodeCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;  // files under the folder; none: the folder is missing
        bool missing = false;
        bool lacks;
    };
    // Only an entry named like renderD128 directly inside the folder counts. A display card alone,
    // a name that is merely "render", or a render node in a subfolder leaves the machine lacking
    // one.
    const Case cases[] = {
        {"no folder", {}, true, true},
        {"empty folder", {}, false, true},
        {"display card only", {"card0"}, false, true},
        {"a render node", {"card0", "renderD128"}, false, false},
        {"a look-alike name", {"render", "by-path/renderD128"}, false, true},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        const auto dri = dir / "dri";
        // Without this the dri folder is never created, which gives the missing-folder case.
        if (!c.missing) std::filesystem::create_directories(dri);
        for (const auto& entry : c.entries) dir.write("dri/" + entry, "");
        EXPECT_EQ(lacks_render_node(dri), c.lacks) << c.name;
    }
}

TEST(RendererTest, TheChoiceIsMadeOnlyWhenNobodyMadeIt) {
    const char* kVar = "WEBKIT_DISABLE_DMABUF_RENDERER";
    std::optional<std::string> saved;
    // The variable is saved so that the test can restore it at the end, since later tests in the
    // same process see the same environment.
    if (const char* v = std::getenv(kVar)) saved = v;
    testing::TempDir with_gpu, without_gpu;
    with_gpu.write("renderD128", "");

    // Sets or clears the variable, runs the choice against the given folder, and returns what the
    // variable holds afterwards.
    auto after = [&](const char* before, const testing::TempDir& dri) -> std::optional<std::string> {
        if (before) ::setenv(kVar, before, 1);
        else ::unsetenv(kVar);
        choose_renderer(dri.path());
        const char* v = std::getenv(kVar);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // With no render node the variable is set to "1"; with one it is left unset. A value that is
    // already set is kept either way, even "0" on a machine without a render node.
    EXPECT_EQ(after(nullptr, without_gpu), "1");
    EXPECT_EQ(after(nullptr, with_gpu), std::nullopt);
    EXPECT_EQ(after("0", without_gpu), "0");
    EXPECT_EQ(after("1", with_gpu), "1");

    // Restores the value the test found, or removes the variable if there was none.
    if (saved) ::setenv(kVar, saved->c_str(), 1);
    else ::unsetenv(kVar);
}

}  // namespace
}  // namespace vantel
