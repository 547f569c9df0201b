// What the commands answer is what their rows declare: every call below goes
// through the program's core, as the page's would, and each success must fit
// its row's declared answer, records member by member in their written order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <set>

#include "app/command_table.hpp"
#include "app/core.hpp"
#include "app/fake_shell.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

class ContractAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The core's file operations reach the home folder it finds at start.
        if (const char* home = std::getenv("HOME")) saved_home = home;
        ::setenv("HOME", (dir / "home").c_str(), 1);
        shell.m_data_dir = dir / "data";
        seam = program_seam();
        records = index_records(seam);
        rows = page_rows(scope, {});
    }

    void TearDown() override {
        if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
        else ::unsetenv("HOME");
    }

    // Calls `name` and checks its answer against the row; returns the answer.
    ordered_json call(Core& core, const std::string& name, const json& args = json::object()) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        core.call(name, args, Caller::MainWindow, [promise](Reply reply) { promise->set_value(std::move(reply)); });
        Reply reply = future.get();
        EXPECT_TRUE(reply.ok) << name << ": " << reply.value;
        if (!reply.ok) return nullptr;
        ordered_json value = ordered_json::parse(reply.value);
        const CommandRow* row = find_row(rows, name);
        EXPECT_NE(row, nullptr) << name;
        if (row) EXPECT_EQ(row->answers.mismatch(value, records), "") << name << " answered " << reply.value;
        checked.insert(name);
        return value;
    }

    testing::TempDir dir;
    testing::FakeShell shell;
    FileScope scope{dir / "home"};
    Seam seam;
    RecordIndex records;
    CommandRows rows;
    std::set<std::string> checked;
    std::optional<std::string> saved_home;
};

TEST_F(ContractAnswersTest, EachCommandAnswersWhatItsRowDeclares) {
    dir.write("home/Projects/demo/readme.md", "hi");
    Core core(shell, {});
    ASSERT_EQ(core.set_up(), "");

    std::string id = call(core, "db_create_conversation", {{"title", "Plans"}}).at("id");
    call(core, "db_create_conversation", json::object());
    std::string turn = call(core, "db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "a plan"}}).at("id");
    call(core, "db_append_turn",
         {{"conversationId", id}, {"role", "assistant"}, {"content", "one plan"}, {"reasoning", "r"}, {"metaJson", "{}"}});
    call(core, "db_set_turn_meta", {{"turnId", turn}, {"metaJson", nullptr}});
    call(core, "db_update_turn", {{"turnId", turn}, {"content", "a plan, again"}});
    call(core, "db_list_conversations", json::object());
    call(core, "db_list_conversations", {{"includeArchived", true}});
    call(core, "db_get_turns", {{"conversationId", id}});
    call(core, "db_search", {{"query", "plan"}});
    call(core, "db_last_active");
    call(core, "db_rename_conversation", {{"id", id}, {"title", "Plans, again"}});
    call(core, "db_set_pinned", {{"id", id}, {"pinned", true}});
    call(core, "db_set_archived", {{"id", id}, {"archived", false}});
    call(core, "db_set_workspace", {{"id", id}, {"workspacePath", "Projects/demo"}});
    call(core, "db_set_system_prompt", {{"id", id}, {"systemPrompt", "be brief"}});
    std::string fork = call(core, "db_fork_conversation", {{"turnId", turn}, {"newTitle", "Fork"}}).at("id");
    call(core, "db_delete_turn", {{"turnId", turn}});
    call(core, "db_delete_conversation", {{"id", fork}});

    call(core, "get_engine_url");
    call(core, "set_engine_url", {{"url", "ws://127.0.0.1:9"}});
    call(core, "read_console_token");
    call(core, "ostrel_abort");
    call(core, "shell.app.info");
    call(core, "shell.path.app_data_dir");
    call(core, "shell.path.home_dir");
    call(core, "shell.fs.read_dir", {{"path", "Projects/demo"}});
    call(core, "shell.fs.read_text_file", {{"path", "Projects/demo/readme.md"}});
    call(core, "shell.fs.stat", {{"path", "Projects/demo/readme.md"}});
    call(core, "shell.fs.stat", {{"path", "Projects/demo"}});
    call(core, "shell.fs.exists", {{"path", "Projects/demo/gone.md"}});
    call(core, "shell.fs.write_text_file", {{"path", "Projects/demo/notes.md"}, {"contents", "x"}});

    // Every store command and every file, path and app operation was called;
    // the others need an engine, a server, a window or a terminal session.
    for (const CommandRow& row : rows) {
        bool files = row.lane == Lane::Files && !std::string_view(row.name).starts_with("shell.opener.") &&
                     !std::string_view(row.name).starts_with("shell.selection.");
        if (row.lane == Lane::Store || files) EXPECT_TRUE(checked.contains(std::string(row.name))) << row.name;
    }
}

}  // namespace
}  // namespace vantel
