// The console's token: read from its settings file under HOME, every failure
// the empty text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/fake_shell.hpp"
#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"
#include "workspace/commands.hpp"
#include "workspace/sibling_token.hpp"

namespace vantel::testing {
namespace {

// Holds HOME for one scope; an empty m_old means HOME was unset at construction, so the destructor
// unsets it again.
class HomeEnv {
public:
    explicit HomeEnv(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("HOME")) m_old = old;
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    ~HomeEnv() {
        if (m_old)
            ::setenv("HOME", m_old->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> m_old;
};

// Calls read_console_token as the dispatcher does and answers its result.
json call_read_console_token() {
    // Fresh rows, shell and runtime on each call keep one case's state out of the next.
    CommandRows commands = sibling_commands();
    FakeShell shell;
    Runtime runtime{1};
    CommandEnv env{shell, runtime};
    Reply reply = sync_handler(commands, "read_console_token")(env, Args{});
    // Every failure still answers ok with an empty text, so ok is expected in all cases.
    EXPECT_TRUE(reply.ok);
    return json::parse(reply.value);
}

// Only a string "token" member of a single top-level object in valid UTF-8 counts; a nested token,
// trailing text, a second value or a bad byte anywhere gives "".
TEST(ConsoleToken, SettingsFileContentsDecideTheAnswer) {
    struct Case {
        std::string name;
        std::string contents;
        std::string expected;
    };
    // {"token":"big"} is 15 bytes, so the padding brings the file to exactly
    // kConsoleSettingsLimit; spaces are JSON white space, so only the size decides the last two
    // rows.
    const std::string limit_padding(kConsoleSettingsLimit - std::string(R"({"token":"big"})").size(), ' ');
    const Case cases[] = {
        {"plain", R"({"token":"abc123"})", "abc123"},
        {"other members", R"({"theme":"dark","token":"t","nested":{"token":"no"}})", "t"},
        {"escapes", R"({"token":"a\"b\\c\u00e9\n\ud83d\ude00"})", "a\"b\\c\xC3\xA9\n\xF0\x9F\x98\x80"},
        {"white space after", "{\"token\":\"x\"}\n\t  \n", "x"},
        {"empty token", R"({"token":""})", ""},
        {"number", R"({"token":5})", ""},
        {"null", R"({"token":null})", ""},
        {"object token", R"({"token":{"value":"x"}})", ""},
        {"no token", R"({"tok":"x"})", ""},
        {"array", R"(["token","x"])", ""},
        {"string", R"("token")", ""},
        {"stray text after", R"({"token":"x"} trailing)", ""},
        {"second value", R"({"token":"x"}{"token":"y"})", ""},
        {"a NUL byte and more after", std::string("{\"token\":\"x\"}\0junk", 17), ""},
        {"not json", "token=x", ""},
        {"empty file", "", ""},
        {"invalid utf-8", "{\"token\":\"x\xFF\"}", ""},
        {"invalid utf-8 elsewhere", "{\"token\":\"x\",\"n\":\"\xC3\"}", ""},
        {"exactly the limit", R"({"token":"big"})" + limit_padding, "big"},
        {"over the limit", R"({"token":"big"})" + limit_padding + " ", ""},
    };
    // HomeEnv is destroyed before home at the end of each pass, so HOME never points at a removed
    // folder.
    for (const auto& c : cases) {
        TempDir home;
        home.write(kConsoleSettingsPath, c.contents);
        HomeEnv env(home.path().string());
        EXPECT_EQ(call_read_console_token(), json(c.expected)) << c.name;
    }
}

// The settings path must name a regular file, links followed: a link to one is read, while a
// folder, a named pipe or a dangling link give "".
TEST(ConsoleToken, OnlyARegularFileIsRead) {
    const std::string settings = R"({"token":"linked"})";
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> make;
        std::string expected;
    };
    const Case cases[] = {
        {"missing file", [](const TempDir&) {}, ""},
        {"missing folder", [](const TempDir& d) { std::filesystem::create_directories(d / "Library"); }, ""},
        {"a folder in its place",
         [](const TempDir& d) { std::filesystem::create_directories(d / kConsoleSettingsPath); }, ""},
        {"a named pipe in its place",
         [](const TempDir& d) {
             std::filesystem::create_directories((d / kConsoleSettingsPath).parent_path());
             // A read-only open of a named pipe waits for a writer, so this row also checks that
             // the command answers instead of waiting.
             ASSERT_EQ(::mkfifo((d / kConsoleSettingsPath).c_str(), 0600), 0);
         },
         ""},
        {"a link to a regular file",
         [&](const TempDir& d) {
             // The lambda captures by reference to reach settings, the text the link's target
             // holds.
             auto target = d.write("elsewhere.json", settings);
             std::filesystem::create_directories((d / kConsoleSettingsPath).parent_path());
             std::filesystem::create_symlink(target, d / kConsoleSettingsPath);
         },
         "linked"},
        {"a dangling link",
         [](const TempDir& d) {
             std::filesystem::create_directories((d / kConsoleSettingsPath).parent_path());
             std::filesystem::create_symlink(d / "nowhere", d / kConsoleSettingsPath);
         },
         ""},
    };
    for (const auto& c : cases) {
        TempDir home;
        c.make(home);
        HomeEnv env(home.path().string());
        EXPECT_EQ(call_read_console_token(), json(c.expected)) << c.name;
    }
}

// The path is HOME, one slash and the relative settings path; a trailing slash is not doubled, and
// an empty HOME leaves the path relative.
TEST(ConsoleToken, HomeIsJoinedByTheOrdinaryRule) {
    EXPECT_EQ(console_settings_path("/home/op"), std::string("/home/op/") + kConsoleSettingsPath);
    EXPECT_EQ(console_settings_path("/home/op/"), std::string("/home/op/") + kConsoleSettingsPath);
    EXPECT_EQ(console_settings_path(""), kConsoleSettingsPath);

    TempDir home;
    home.write(kConsoleSettingsPath, R"({"token":"slash"})");
    HomeEnv env(home.path().string() + "/");
    EXPECT_EQ(call_read_console_token(), json("slash"));
}

// The working folder is restored before dir is removed at the end of the scope.
TEST(ConsoleToken, EmptyHomeReadsRelativeToTheWorkingFolder) {
    TempDir dir;
    dir.write(kConsoleSettingsPath, R"({"token":"relative"})");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    HomeEnv env(std::string(""));
    json token = call_read_console_token();
    std::filesystem::current_path(old);
    EXPECT_EQ(token, json("relative"));
}

// The first block checks an unset HOME; the second uses a HOME with a byte that is not valid
// UTF-8.
TEST(ConsoleToken, HomeUnsetOrNotTextAnswersEmpty) {
    {
        HomeEnv env(std::nullopt);
        EXPECT_EQ(call_read_console_token(), json(""));
    }
    TempDir dir;
    const std::string odd_home = (dir.path() / "home\xFF").string();
    const std::filesystem::path odd_file = odd_home + "/" + kConsoleSettingsPath;
    std::filesystem::create_directories(odd_file.parent_path());
    std::ofstream(odd_file) << R"({"token":"hidden"})";
    // The file under that HOME is readable on its own, so the empty answer below comes from HOME,
    // not from the file.
    ASSERT_TRUE(console_token_from(odd_file.string()).has_value());
    HomeEnv env(odd_home);
    EXPECT_EQ(call_read_console_token(), json(""));
}

}  // namespace
}  // namespace vantel::testing
