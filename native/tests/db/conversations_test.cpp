// Conversations through the dispatcher: creating, listing, changing, deleting
// and the last active one.
#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;

// StoreTest supplies the store and the call and SQL helpers these tests use.
class ConversationsTest : public StoreTest {};

// The keys in the order every conversation record carries them. keys() is compared to this vector,
// so order counts, not just the set.
const std::vector<std::string> kConversationKeys = {
    "id",         "title",      "workspace_path", "parent_id", "fork_from_turn_id", "variant",      "pinned",
    "archived",   "created_at", "updated_at",     "turn_count", "preview",          "system_prompt"};

TEST_F(ConversationsTest, CreateAnswersTheRecordItStored) {
    struct Case {
        json args;
        json title, workspace, variant;
    };
    // A null argument counts as absent: a null title gives the default "New conversation". An
    // empty title is kept as "". Null workspace and variant stay null.
    const std::vector<Case> cases = {
        {json::object(), "New conversation", nullptr, nullptr},
        {{{"title", nullptr}, {"workspacePath", nullptr}, {"variant", nullptr}}, "New conversation", nullptr, nullptr},
        {{{"title", ""}}, "", nullptr, nullptr},
        {{{"title", "Plan ⟦x⟧ \"q\""}, {"workspacePath", "/home/op/Projects/a"}, {"variant", "v-large"}},
         "Plan ⟦x⟧ \"q\"",
         "/home/op/Projects/a",
         "v-large"},
    };
    std::set<std::string> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        ordered_json made = ok("db_create_conversation", c.args);
        EXPECT_EQ(keys(made), kConversationKeys);
        EXPECT_TRUE(is_id(made["id"], "conv_")) << made["id"];
        // 37 characters, the 5 of the "conv_" prefix included.
        EXPECT_EQ(made["id"].get<std::string>().size(), 37u);
        EXPECT_EQ(made["title"], c.title);
        EXPECT_EQ(made["workspace_path"], c.workspace);
        EXPECT_EQ(made["variant"], c.variant);
        EXPECT_EQ(made["parent_id"], nullptr);
        EXPECT_EQ(made["fork_from_turn_id"], nullptr);
        EXPECT_EQ(made["pinned"], false);
        EXPECT_EQ(made["archived"], false);
        // A new row is touched at the moment it is made, so both times match.
        EXPECT_EQ(made["created_at"], made["updated_at"]);
        EXPECT_EQ(made["turn_count"], 0);
        EXPECT_EQ(made["preview"], nullptr);
        EXPECT_EQ(made["system_prompt"], nullptr);
        // What a later read finds is exactly what the create answered.
        EXPECT_EQ(listed(made["id"]), made);
        ids.insert(made["id"].get<std::string>());
    }
    // Four creates, four distinct ids.
    EXPECT_EQ(ids.size(), cases.size());
}

TEST_F(ConversationsTest, ListFiltersArchivedAndOrdersPinnedFirstThenNewest) {
    EXPECT_EQ(ok("db_list_conversations"), ordered_json::array());
    std::string a = create("a"), b = create("b"), c = create("c"), d = create("d"), e = create("e");
    // side_sql sets times and flags directly in the database, bypassing the dispatcher. That makes
    // the order below fixed.
    side_sql("UPDATE conversations SET updated_at = 1000 WHERE id = '" + a + "';"
             "UPDATE conversations SET updated_at = 5000, archived = 1 WHERE id = '" + b + "';"
             "UPDATE conversations SET updated_at = 3000 WHERE id = '" + c + "';"
             "UPDATE conversations SET updated_at = 2000, pinned = 1 WHERE id = '" + d + "';"
             "UPDATE conversations SET updated_at = 500, pinned = 1, archived = 1 WHERE id = '" + e + "';");
    const std::vector<std::string> visible = {d, c, a};
    // Pinned first, newest change first within each group. Pinned: d at 2000, e at 500. Then b at
    // 5000, c at 3000, a at 1000. Without archived rows, b and e drop out, leaving d, c, a.
    const std::vector<std::string> all = {d, e, b, c, a};
    struct Case {
        json args;
        std::vector<std::string> ids;
    };
    for (const auto& [args, ids] : std::vector<Case>{{json::object(), visible},
                                                       {{{"includeArchived", nullptr}}, visible},
                                                       {{{"includeArchived", false}}, visible},
                                                       {{{"includeArchived", true}}, all}}) {
        EXPECT_EQ(listed_ids(args), ids) << args.dump();
    }
    EXPECT_EQ(listed(e)["pinned"], true);
    EXPECT_EQ(listed(e)["archived"], true);
    // includeArchived may be absent, null or boolean. An integer is refused with a message
    // beginning "invalid args `includeArchived`".
    EXPECT_EQ(err("db_list_conversations", {{"includeArchived", 1}}).rfind("invalid args `includeArchived`", 0), 0u);
}

TEST_F(ConversationsTest, TurnCountAndPreviewFollowTheTurns) {
    std::string id = create("t");
    append(id, "first");
    append(id, "second", "assistant");
    ordered_json row = listed(id);
    EXPECT_EQ(row["turn_count"], 2);
    EXPECT_EQ(row["preview"], "second");
    // The preview is the newest turn's content. Deleting that turn brings both count and preview
    // back to what the two earlier turns give.
    ordered_json last = append(id, "third");
    ok("db_delete_turn", {{"turnId", last["id"]}});
    row = listed(id);
    EXPECT_EQ(row["turn_count"], 2);
    EXPECT_EQ(row["preview"], "second");
}

TEST_F(ConversationsTest, EachChangeSetsItsColumnAndTouches) {
    struct Case {
        std::string command;
        json args;  // without the id
        std::string key;
        json value;
    };
    const std::vector<Case> cases = {
        {"db_rename_conversation", {{"title", "Renamed"}}, "title", "Renamed"},
        {"db_rename_conversation", {{"title", ""}}, "title", ""},
        {"db_set_pinned", {{"pinned", true}}, "pinned", true},
        {"db_set_pinned", {{"pinned", false}}, "pinned", false},
        {"db_set_archived", {{"archived", true}}, "archived", true},
        {"db_set_archived", {{"archived", false}}, "archived", false},
        {"db_set_workspace", {{"workspacePath", "/w/p"}}, "workspace_path", "/w/p"},
        {"db_set_workspace", {{"workspacePath", nullptr}}, "workspace_path", nullptr},
        {"db_set_workspace", json::object(), "workspace_path", nullptr},
        {"db_set_system_prompt", {{"systemPrompt", "Be terse."}}, "system_prompt", "Be terse."},
        {"db_set_system_prompt", {{"systemPrompt", nullptr}}, "system_prompt", nullptr},
    };
    std::string id = create("x");
    std::string other = create("other");
    // Non-null values are set first so the null cases below show a real change. The cases run in
    // order on the same row, each starting from the last one's state.
    ok("db_set_workspace", {{"id", id}, {"workspacePath", "/before"}});
    ok("db_set_system_prompt", {{"id", id}, {"systemPrompt", "before"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        // Every row goes back to 1000 before each change. A touch then shows as a later time, and
        // the other row staying at 1000 shows it was not touched.
        side_sql("UPDATE conversations SET updated_at = 1000");
        ordered_json before = listed(id);
        json args = c.args;
        args["id"] = id;
        // Each change command answers null on success.
        EXPECT_EQ(ok(c.command, args), nullptr);
        ordered_json after = listed(id);
        EXPECT_EQ(after[c.key], c.value);
        EXPECT_GT(after["updated_at"].get<std::int64_t>(), 1000);
        EXPECT_EQ(after["created_at"], before["created_at"]);
        // Nothing else of the row changes, and no other row is touched.
        for (const auto& key : kConversationKeys) {
            if (key != c.key && key != "updated_at") {
                EXPECT_EQ(after[key], before[key]) << key;
            }
        }
        EXPECT_EQ(listed(other)["updated_at"], 1000);

        // An id that names no conversation changes nothing and is no error.
        json missing = c.args;
        missing["id"] = "conv_missing";
        EXPECT_EQ(ok(c.command, missing), nullptr);
    }
    EXPECT_EQ(ok("db_list_conversations", {{"includeArchived", true}}).size(), 2u);
}

TEST_F(ConversationsTest, PinningMovesToTheTopAndUnpinningKeepsTheTouch) {
    std::string old = create("old"), recent = create("recent");
    side_sql("UPDATE conversations SET updated_at = 1000 WHERE id = '" + old + "';"
             "UPDATE conversations SET updated_at = 2000 WHERE id = '" + recent + "'");
    ok("db_set_pinned", {{"id", old}, {"pinned", true}});
    EXPECT_EQ(listed_ids(json::object()), (std::vector<std::string>{old, recent}));
    // Pinning touched `old` past 2000, and unpinning touches it again. So it stays ahead of
    // `recent` on time alone.
    ok("db_set_pinned", {{"id", old}, {"pinned", false}});
    // Unpinned, it is still the newest change.
    EXPECT_EQ(listed_ids(json::object()), (std::vector<std::string>{old, recent}));
}

TEST_F(ConversationsTest, DeleteRemovesTurnsAndIndexRowsButLeavesForks) {
    std::string source = create("source");
    append(source, "zebra crossing");
    ordered_json turn = append(source, "zebra stripes");
    // The fork copies the source's turns up to the one named, here both of them.
    ordered_json fork = ok("db_fork_conversation", {{"turnId", turn["id"]}, {"newTitle", "fork"}});
    EXPECT_EQ(ok("db_delete_conversation", {{"id", source}}), nullptr);
    EXPECT_EQ(listed(source), nullptr);
    EXPECT_EQ(ok("db_get_turns", {{"conversationId", source}}), ordered_json::array());
    // turns_fts is read directly to show deleting the conversation removes its search index rows,
    // not only its turns.
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns_fts WHERE conversation_id = '" + source + "'"), "0");
    ordered_json kept = listed(fork["id"]);
    // The fork still names the deleted source and turn; deleting does not clear or cascade to
    // forks.
    EXPECT_EQ(kept["parent_id"], source);
    EXPECT_EQ(kept["fork_from_turn_id"], turn["id"]);
    EXPECT_EQ(kept["turn_count"], 2);
    for (const auto& hit : ok("db_search", {{"query", "zebra"}})) EXPECT_EQ(hit["conversation_id"], fork["id"]);
    // Deleting a conversation that no longer exists is no error.
    EXPECT_EQ(ok("db_delete_conversation", {{"id", source}}), nullptr);
}

TEST_F(ConversationsTest, LastActiveIsTheNewestUnarchivedWhateverThePin) {
    EXPECT_EQ(ok("db_last_active"), nullptr);
    std::string a = create("a"), b = create("b"), c = create("c");
    side_sql("UPDATE conversations SET updated_at = 1000, pinned = 1 WHERE id = '" + a + "';"
             "UPDATE conversations SET updated_at = 2000 WHERE id = '" + b + "';"
             "UPDATE conversations SET updated_at = 3000, archived = 1 WHERE id = '" + c + "'");
    // a is pinned and c is archived, so b at 2000 is newest among the unarchived rows. The pin
    // does not raise a over it.
    EXPECT_EQ(ok("db_last_active"), b);
    ok("db_set_archived", {{"id", b}, {"archived", true}});
    EXPECT_EQ(ok("db_last_active"), a);
    ok("db_set_archived", {{"id", a}, {"archived", true}});
    EXPECT_EQ(ok("db_last_active"), nullptr);
    // Unarchiving c touches it, so it is the newest unarchived row.
    ok("db_set_archived", {{"id", c}, {"archived", false}});
    EXPECT_EQ(ok("db_last_active"), c);
}

TEST_F(ConversationsTest, FailuresAnswerDbAndSqlitesOwnText) {
    std::string id = create("x");
    // The triggers make SQLite abort every update and insert on conversations with the given
    // message.
    side_sql("CREATE TRIGGER refuse_changes BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'read-only "
             "for now'); END;"
             "CREATE TRIGGER refuse_new BEFORE INSERT ON conversations BEGIN SELECT RAISE(ABORT, 'no new rows'); "
             "END;");
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"db_rename_conversation", {{"id", id}, {"title", "y"}}, "db: read-only for now"},
        {"db_set_pinned", {{"id", id}, {"pinned", true}}, "db: read-only for now"},
        {"db_set_archived", {{"id", id}, {"archived", true}}, "db: read-only for now"},
        {"db_set_workspace", {{"id", id}, {"workspacePath", "/p"}}, "db: read-only for now"},
        {"db_set_system_prompt", {{"id", id}, {"systemPrompt", "s"}}, "db: read-only for now"},
        {"db_create_conversation", {{"title", "z"}}, "db: no new rows"},
    };
    // Each failure answers "db: " followed by the text SQLite reports, here the trigger's message.
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command;
    // The refused changes left the row as it was, and no row was added.
    ordered_json row = listed(id);
    EXPECT_EQ(row["title"], "x");
    EXPECT_EQ(row["pinned"], false);
    EXPECT_EQ(ok("db_list_conversations", {{"includeArchived", true}}).size(), 1u);
}

}  // namespace
}  // namespace vantel
