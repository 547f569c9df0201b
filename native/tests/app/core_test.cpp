// The core both shells own: which calls it lets through from which window,
// the texts of names nothing serves, and the one table it builds.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/core.hpp"
#include "app/fake_shell.hpp"
#include "base/identity.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

// Each test builds its own Core over the fixture's FakeShell.
class CoreTest : public ::testing::Test {
protected:
    // Turns the callback's reply into a return value by waiting on a future. The promise sits
    // behind a shared pointer so the lambda can be copied, since a promise itself cannot.
    Reply call(Core& core, const std::string& name, Caller caller, const json& args = json::object()) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        core.call(name, args, caller, [promise](Reply reply) { promise->set_value(std::move(reply)); });
        return future.get();
    }

    testing::FakeShell shell;
};

TEST_F(CoreTest, RoutesEachNameByItsRowOrAnswersWhyNot) {
    Core core(shell, {});
    struct Case {
        const char* name;
        Caller caller;
        bool ok;
        std::string value;
    };
    // The cases show the order of checks. Any shell name, even an unknown one, from a caller
    // outside the main window is refused as "not allowed" before lookup. get_engine_url is served
    // to both windows. The main window asking for an unserved shell name gets "shell operation …
    // not found". Other unknown names get "command … not found" whoever calls. Names match
    // exactly, so a trailing space misses.
    const Case cases[] = {
        {"get_engine_url", Caller::MainWindow, true, R"("ws://127.0.0.1:9400")"},
        {"get_engine_url", Caller::OtherWindow, true, R"("ws://127.0.0.1:9400")"},
        {"shell.app.info", Caller::MainWindow, true,
         json{{"name", kProductName}, {"version", kVersion}}.dump()},
        {"shell.app.info", Caller::OtherWindow, false, "not allowed: shell.app.info"},
        {"shell.no_such_operation", Caller::OtherWindow, false, "not allowed: shell.no_such_operation"},
        {"shell.no_such_operation", Caller::MainWindow, false, "shell operation shell.no_such_operation not found"},
        {"shell.window.minimize", Caller::MainWindow, false, "shell operation shell.window.minimize not found"},
        {"no_such_command", Caller::OtherWindow, false, "command no_such_command not found"},
        {"db_search ", Caller::MainWindow, false, "command db_search  not found"},
    };
    for (const auto& c : cases) {
        Reply reply = call(core, c.name, c.caller);
        EXPECT_EQ(reply.ok, c.ok) << c.name;
        EXPECT_EQ(reply.value, c.value) << c.name;
    }
}

TEST_F(CoreTest, TheShellsOwnRowsJoinTheTable) {
    RawHandler minimized = [](CommandEnv&, const json&) { return Reply::success(json("minimized")); };
    RawHandler none = [](CommandEnv&, const json&) { return Reply::failure("no windows"); };
    // The shell's own rows go in as the second constructor argument and join the program's table
    // beside its commands.
    Core core(shell, {{"shell.window.minimize", {}, Lane::Caller, minimized, Callers::MainWindow},
                      {"shell.window.", {}, Lane::Files, none, Callers::MainWindow, true}});
    EXPECT_EQ(call(core, "shell.window.minimize", Caller::MainWindow).value, "\"minimized\"");
    EXPECT_EQ(call(core, "shell.window.minimize", Caller::OtherWindow).value, "not allowed: shell.window.minimize");
    // A family answers every name under it that no row bears exactly.
    EXPECT_EQ(call(core, "shell.window.close", Caller::MainWindow).value, "no windows");
    // The family's own name, trailing dot included, is served by the family too.
    EXPECT_EQ(call(core, "shell.window.", Caller::MainWindow).value, "no windows");
    // "shell.windows" does not start with the prefix "shell.window.", so no family takes it and it
    // falls to not found.
    EXPECT_EQ(call(core, "shell.windows", Caller::MainWindow).value, "shell operation shell.windows not found");
}

TEST_F(CoreTest, ANameDeclaredTwiceStopsTheCore) {
    SyncHandler null = [](CommandEnv&, const Args&) { return Reply::null(); };
    // A row passed in the third argument under a name the program already declares makes
    // construction throw std::logic_error.
    EXPECT_THROW(Core(shell, {}, {{"db_search", {}, Lane::Store, null}}), std::logic_error);
    testing::FakeShell other;
    // A fresh shell is used, and a shell row that repeats a program file operation's name throws
    // the same way.
    EXPECT_THROW(Core(other, {{"shell.fs.stat", {}, Lane::Files, null}}), std::logic_error);
}

TEST_F(CoreTest, TheSetUpHookOpensTheStoreInTheDataFolder) {
    testing::TempDir dir;
    // set_up opens the store in the shell's data folder and returns an empty text on success,
    // creating vantel.db there.
    shell.m_data_dir = dir.path();
    Core core(shell, {});
    EXPECT_EQ(core.set_up(), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "vantel.db"));
    // A fresh store has no active conversation, so db_last_active answers null, here to a window
    // other than the main one.
    EXPECT_EQ(call(core, "db_last_active", Caller::OtherWindow).value, "null");
}

}  // namespace
}  // namespace vantel
