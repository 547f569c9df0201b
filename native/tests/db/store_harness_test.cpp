// The store through the headless harness, as scripts drive it: one process per
// run, the database in the data folder, and everything kept across runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "base/reply.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

// Runs the harness on `input` and answers its output lines by request id.
std::map<int, json> run_bridge(const testing::TempDir& dir, const std::string& input, int* status = nullptr) {
    auto in = dir.write("in.jsonl", input);
    // HOME and XDG_DATA_HOME both point into the temporary folder, so every run with the same
    // `dir` opens the same database under dir/data. Standard output and standard error go to
    // files, which the caller reads after the process ends.
    std::string command = "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                          "' " VANTEL_BRIDGE_BIN " < '" + in.string() + "' > '" + (dir / "out").string() +
                          "' 2> '" + (dir / "err").string() + "'";
    int raw = std::system(command.c_str());
    // WEXITSTATUS takes the harness's exit code out of the raw wait status that std::system
    // returns. When `status` is null, the code is dropped.
    if (status) *status = WEXITSTATUS(raw);
    std::map<int, json> answers;
    std::istringstream out(testing::read_file(dir / "out"));
    for (std::string line; std::getline(out, line);) {
        json parsed = json::parse(line);
        // Each output line must be JSON with an integer id, or parsing throws. A later line with
        // the same id replaces an earlier one.
        answers[parsed["id"].get<int>()] = parsed;
    }
    return answers;
}

TEST(StoreHarnessTest, CommandsAnswerLineByLineAndPersistAcrossRuns) {
    testing::TempDir dir;
    int status = -1;
    auto first = run_bridge(dir,
                            R"({"id":1,"cmd":"db_create_conversation","args":{"title":"Scripted"}})"
                            "\n",
                            &status);
    ASSERT_EQ(status, 0) << testing::read_file(dir / "err");
    // This id is reused by the second run, so the second run only passes if the conversation was
    // kept on disk between processes.
    std::string id = first[1]["ok"]["id"];

    std::string lines;
    auto line = [&](int n, const std::string& cmd, const json& args) {
        lines += json{{"id", n}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    };
    line(2, "db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "tidal (power) \"grid\""}});
    // The query is ten bytes long with a NUL between the words. Answer 3 is expected to be one hit
    // whose snippet marks both "tidal" and "grid".
    line(3, "db_search", {{"query", std::string("grid\0tidal", 10)}});
    line(4, "db_search", {{"query", "(power"}, {"limit", 0}});
    line(5, "db_append_turn", {{"conversationId", "conv_gone"}, {"role", "user"}, {"content", "x"}});
    line(6, "db_delete_turn", {{"turnId", "turn_gone"}});
    line(7, "db_last_active", json::object());
    line(8, "db_set_pinned", {{"id", id}, {"pinned", 1}});
    auto second = run_bridge(dir, lines, &status);
    ASSERT_EQ(status, 0) << testing::read_file(dir / "err");
    ASSERT_EQ(second.size(), 7u);

    std::string turn = second[2]["ok"]["id"];
    EXPECT_EQ(second[2]["ok"]["position"], 0);
    ASSERT_EQ(second[3]["ok"].size(), 1u);
    EXPECT_EQ(second[3]["ok"][0]["turn_id"], turn);
    EXPECT_EQ(second[3]["ok"][0]["snippet"], "⟦tidal⟧ (power) \"⟦grid⟧\"");
    EXPECT_EQ(second[4]["ok"], json::array());
    EXPECT_EQ(second[5]["err"], "db: FOREIGN KEY constraint failed");
    EXPECT_EQ(second[6]["err"], "db: Query returned no rows");
    EXPECT_EQ(second[7]["ok"], id);
    // rfind with position 0 is a starts-with test. The message may go on after this prefix.
    EXPECT_EQ(second[8]["err"].get<std::string>().rfind("invalid args `pinned` for command `db_set_pinned`", 0), 0u);

    // Store answers come back in call order, record keys in declared order.
    std::string raw = testing::read_file(dir / "out");
    // The raw text is checked because this proves the key order of the stored record: "id" comes
    // first, then "conversation_id".
    EXPECT_NE(raw.find("{\"id\":2,\"ok\":{\"id\":\"" + turn + "\",\"conversation_id\":"), std::string::npos) << raw;

    auto third = run_bridge(dir,
                            json{{"id", 9}, {"cmd", "db_fork_conversation"}, {"args", {{"turnId", turn}, {"newTitle", "F"}}}}
                                    .dump() +
                                "\n" R"({"id":10,"cmd":"db_list_conversations"})" "\n",
                            &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(third[9]["ok"]["parent_id"], id);
    EXPECT_EQ(third[9]["ok"]["turn_count"], 1);
    ASSERT_EQ(third[10]["ok"].size(), 2u);
    // The fork made in this run comes before its source in the list.
    EXPECT_EQ(third[10]["ok"][0]["id"], third[9]["ok"]["id"]);
    EXPECT_EQ(third[10]["ok"][1]["preview"], "tidal (power) \"grid\"");
    EXPECT_TRUE(std::filesystem::exists(dir / "data/com.draxe.vantel/vantel.db"));
}

}  // namespace
}  // namespace vantel
