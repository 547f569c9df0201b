// Turns through the dispatcher: appending, reading, deleting and forking.
#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;

// Adds helpers for reading turn positions and for a seeded four-turn conversation on top of the
// StoreTest fixture.
class TurnsTest : public StoreTest {
protected:
    // Positions come back in the order db_get_turns returns its turns.
    std::vector<std::int64_t> positions(const std::string& conversation) {
        std::vector<std::int64_t> out;
        for (auto& t : ok("db_get_turns", {{"conversationId", conversation}})) out.push_back(t["position"]);
        return out;
    }

    // A conversation of four turns with every optional field used somewhere.
    std::vector<ordered_json> seed_four(const std::string& conversation) {
        std::vector<ordered_json> turns;
        turns.push_back(append(conversation, "how do I connect the nodes?"));
        turns.push_back(ok("db_append_turn", {{"conversationId", conversation},
                                              {"role", "assistant"},
                                              {"content", "Use the bus."},
                                              {"reasoning", "thought about buses"},
                                              {"metaJson", R"({"attachments":[]})"}}));
        // metaJson is stored as given text, so even a value that is not JSON is accepted.
        turns.push_back(ok("db_append_turn", {{"conversationId", conversation},
                                              {"role", "user"},
                                              {"content", "and then?"},
                                              {"metaJson", "not json at all"}}));
        turns.push_back(append(conversation, "Then wire them.", "assistant"));
        return turns;
    }
};

TEST_F(TurnsTest, AppendAnswersTheStoredTurnAndTouchesItsConversation) {
    std::string id = create("c");
    side_sql("UPDATE conversations SET updated_at = 1000");
    // `reasoning` and `meta` are the expected answers. They are null both when the argument is
    // left out and when it is passed as null.
    struct Case {
        json args;  // without the conversation id
        json reasoning, meta;
    };
    const std::vector<Case> cases = {
        {{{"role", "user"}, {"content", "hi"}}, nullptr, nullptr},
        {{{"role", "assistant"}, {"content", "yo"}, {"reasoning", nullptr}, {"metaJson", nullptr}}, nullptr, nullptr},
        {{{"role", "assistant"}, {"content", ""}, {"reasoning", "r"}, {"metaJson", "{\"planPrompt\":true}"}},
         "r",
         "{\"planPrompt\":true}"},
        {{{"role", "tool"}, {"content", "x"}, {"metaJson", "{ broken"}}, nullptr, "{ broken"},
    };
    std::vector<ordered_json> answered;
    for (size_t i = 0; i < cases.size(); ++i) {
        json args = cases[i].args;
        args["conversationId"] = id;
        ordered_json turn = ok("db_append_turn", args);
        // ordered_json keeps insertion order, so this checks the order of the answer's keys as
        // well as the key names.
        EXPECT_EQ(keys(turn), (std::vector<std::string>{"id", "conversation_id", "position", "role", "content",
                                                        "reasoning", "ts", "meta_json"}));
        EXPECT_TRUE(is_id(turn["id"], "turn_")) << turn["id"];
        EXPECT_EQ(turn["conversation_id"], id);
        // The conversation starts empty, so the positions go 0, 1, 2, 3 with the loop index.
        EXPECT_EQ(turn["position"], i);
        EXPECT_EQ(turn["role"], args["role"]);
        EXPECT_EQ(turn["content"], args["content"]);
        EXPECT_EQ(turn["reasoning"], cases[i].reasoning);
        EXPECT_EQ(turn["meta_json"], cases[i].meta);
        // Each append sets its conversation's updated_at to the new turn's ts.
        EXPECT_EQ(listed(id)["updated_at"], turn["ts"]);
        answered.push_back(turn);
    }
    ordered_json read = ok("db_get_turns", {{"conversationId", id}});
    // The append answers must equal the rows read back, field for field and in order.
    EXPECT_EQ(read, ordered_json(answered));
    // Cases 0, 1 and 3 have no reasoning, and case 2 stores "r", so three rows are null.
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns WHERE reasoning IS NULL"), "3");
}

TEST_F(TurnsTest, AppendToNoConversationStoresNothing) {
    // An unknown conversation is refused by the foreign key.
    EXPECT_EQ(err("db_append_turn", {{"conversationId", "conv_none"}, {"role", "user"}, {"content", "lost?"}}),
              "db: FOREIGN KEY constraint failed");
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns"), "0");
    // Neither the turn nor its full-text row in turns_fts is left behind.
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns_fts"), "0");
}

TEST_F(TurnsTest, AppendWhoseTouchFailsStoresNothing) {
    std::string id = create("c");
    append(id, "kept");
    // The trigger aborts every update of conversations, so the touch that follows the insert
    // fails.
    side_sql("CREATE TRIGGER refuse_touch BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'touch "
             "refused'); END");
    // The error text of the trigger comes back after the "db: " prefix.
    EXPECT_EQ(err("db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "orphan"}}),
              "db: touch refused");
    ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["content"], "kept");
    // The search finds nothing, so the full-text row of the refused turn was rolled back along
    // with the turn.
    EXPECT_EQ(ok("db_search", {{"query", "orphan"}}), ordered_json::array());
    side_sql("DROP TRIGGER refuse_touch");
    // Position 1 follows "kept" at 0, so the failed append used up no position.
    EXPECT_EQ(append(id, "next")["position"], 1);
}

TEST_F(TurnsTest, PositionsNeverRenumberAfterDeletion) {
    std::string id = create("c");
    std::vector<ordered_json> turns;
    for (const char* text : {"zero", "one", "two", "three"}) turns.push_back(append(id, text));
    EXPECT_EQ(positions(id), (std::vector<std::int64_t>{0, 1, 2, 3}));

    EXPECT_EQ(ok("db_delete_turn", {{"turnId", turns[1]["id"]}}), id);
    // Deleting position 1 leaves a gap, and the other turns keep their numbers.
    EXPECT_EQ(positions(id), (std::vector<std::int64_t>{0, 2, 3}));
    EXPECT_EQ(ok("db_delete_turn", {{"turnId", turns[3]["id"]}}), id);
    // After positions 1 and 3 are deleted, 0 and 2 remain. The next position is the largest left
    // plus one, 2 + 1 = 3, not a count of every append made, which would give 4.
    EXPECT_EQ(append(id, "again")["position"], 3);
    EXPECT_EQ(positions(id), (std::vector<std::int64_t>{0, 2, 3}));
    // The deleted turn "one" is gone from the search too.
    EXPECT_EQ(ok("db_search", {{"query", "one"}}), ordered_json::array());

    ok("db_delete_turn", {{"turnId", turns[0]["id"]}});
    ok("db_delete_turn", {{"turnId", turns[2]["id"]}});
    // This deletes whatever is still left, which here is the "again" turn.
    for (auto& t : ok("db_get_turns", {{"conversationId", id}})) ok("db_delete_turn", {{"turnId", t["id"]}});
    EXPECT_EQ(ok("db_get_turns", {{"conversationId", id}}), ordered_json::array());
    // With no turns left, numbering starts again at 0.
    EXPECT_EQ(append(id, "fresh")["position"], 0);
}

TEST_F(TurnsTest, SettingATurnsMetaChangesOnlyThatTurn) {
    std::string id = create("c");
    ordered_json question = append(id, "why?");
    ordered_json answer = append(id, "because", "assistant");
    // Saved so the check at the end can show that setting a turn's meta does not change
    // updated_at.
    std::int64_t updated = ok("db_list_conversations", {})[0]["updated_at"];

    // db_set_turn_meta answers null when it succeeds.
    EXPECT_EQ(ok("db_set_turn_meta", {{"turnId", answer["id"]}, {"metaJson", R"({"unfinished":{"reason":"stopped"}})"}}),
              nullptr);
    ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
    EXPECT_EQ(turns[1]["meta_json"], R"({"unfinished":{"reason":"stopped"}})");
    EXPECT_EQ(turns[1]["content"], "because");
    EXPECT_EQ(turns[1]["position"], answer["position"]);
    EXPECT_EQ(turns[0], question);
    // A note on a turn is no change of the conversation.
    EXPECT_EQ(ok("db_list_conversations", {})[0]["updated_at"], updated);

    // A null metaJson clears the stored meta.
    EXPECT_EQ(ok("db_set_turn_meta", {{"turnId", answer["id"]}, {"metaJson", nullptr}}), nullptr);
    EXPECT_EQ(ok("db_get_turns", {{"conversationId", id}})[1]["meta_json"], nullptr);
    // A turn id that matches no row reports "Query returned no rows".
    EXPECT_EQ(err("db_set_turn_meta", {{"turnId", "turn_missing"}, {"metaJson", "{}"}}), "db: Query returned no rows");
}

TEST_F(TurnsTest, UpdatingATurnRewritesItInPlaceAsIfAppendedNow) {
    std::string id = create("c");
    ordered_json question = append(id, "why?");
    ordered_json answer = ok("db_append_turn", {{"conversationId", id},
                                                {"role", "assistant"},
                                                {"content", ""},
                                                {"metaJson", R"({"inProgress":true})"}});
    ordered_json after = append(id, "and?");
    // Both timestamps are set to 1000, so a new ts from the update shows up as greater than 1000.
    side_sql("UPDATE conversations SET updated_at = 1000");
    side_sql("UPDATE turns SET ts = 1000");

    struct Case {
        json content, reasoning, meta;
    };
    // Each update replaces content, reasoning and meta together. The second case clears reasoning
    // and meta by passing null.
    for (const Case& c : {Case{"Because of the buses", "buses", R"({"inProgress":true})"},
                          Case{"Because of the buses, and wires.", nullptr, nullptr}}) {
        std::int64_t ts = ok("db_update_turn", {{"turnId", answer["id"]},
                                                {"content", c.content},
                                                {"reasoning", c.reasoning},
                                                {"metaJson", c.meta}});
        // db_update_turn answers the new ts of the turn.
        EXPECT_GT(ts, 1000);
        ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
        ASSERT_EQ(turns.size(), 3u);
        EXPECT_EQ(turns[1]["id"], answer["id"]);
        EXPECT_EQ(turns[1]["position"], answer["position"]);
        EXPECT_EQ(turns[1]["content"], c.content);
        EXPECT_EQ(turns[1]["reasoning"], c.reasoning);
        EXPECT_EQ(turns[1]["meta_json"], c.meta);
        // The stored ts is the one the update answered.
        EXPECT_EQ(turns[1]["ts"], ts);
        EXPECT_EQ(turns[0]["content"], question["content"]);
        EXPECT_EQ(turns[2]["content"], after["content"]);
        // The neighbouring turns keep ts 1000. Only the updated turn is stamped.
        EXPECT_EQ(turns[0]["ts"], 1000);
        // Updating a turn touches its conversation with the same ts.
        EXPECT_EQ(ok("db_list_conversations", {})[0]["updated_at"], ts);
    }
    // The search finds the text as it is now, not as it was.
    EXPECT_EQ(ok("db_search", {{"query", "wires"}}).size(), 1u);
    EXPECT_EQ(ok("db_search", {{"query", "buses"}})[0]["turn_id"], answer["id"]);
    // This update passes only content, and a missing turn still reports no rows.
    EXPECT_EQ(err("db_update_turn", {{"turnId", "turn_missing"}, {"content", "x"}}), "db: Query returned no rows");
}

TEST_F(TurnsTest, AppendAfterTheLargestPositionFailsInsteadOfWrapping) {
    std::string id = create("c");
    append(id, "last");
    // 9223372036854775807 is the largest 64-bit signed integer. Largest position plus one cannot
    // be stored.
    side_sql("UPDATE turns SET position = 9223372036854775807");
    // The append fails with "integer overflow" instead of storing a wrapped, negative position.
    EXPECT_EQ(err("db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "next"}}),
              "db: integer overflow");
    // The failed append left only the original turn.
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns"), "1");
}

TEST_F(TurnsTest, GetTurnsOfNothingIsEmpty) {
    std::string id = create("empty");
    // An empty conversation, an unknown id and an empty string all answer an empty list, not an
    // error.
    for (const std::string& which : {id, std::string("conv_unknown"), std::string()})
        EXPECT_EQ(ok("db_get_turns", {{"conversationId", which}}), ordered_json::array()) << which;
}

TEST_F(TurnsTest, DeleteTouchesAndFailsWithoutChangingAnything) {
    std::string id = create("c");
    ordered_json first = append(id, "first");
    ordered_json second = append(id, "second");
    side_sql("UPDATE conversations SET updated_at = 1000");
    // db_delete_turn answers the id of the conversation the turn belonged to.
    EXPECT_EQ(ok("db_delete_turn", {{"turnId", first["id"]}}), id);
    // Deleting a turn touches its conversation.
    EXPECT_GT(listed(id)["updated_at"].get<std::int64_t>(), 1000);

    // Deleting the same turn a second time fails like deleting an unknown one.
    EXPECT_EQ(err("db_delete_turn", {{"turnId", first["id"]}}), "db: Query returned no rows");
    EXPECT_EQ(err("db_delete_turn", {{"turnId", "turn_nothing"}}), "db: Query returned no rows");

    // One batch resets updated_at and installs the trigger that aborts every conversation update.
    side_sql("UPDATE conversations SET updated_at = 1000;"
             "CREATE TRIGGER refuse_touch BEFORE UPDATE ON conversations BEGIN SELECT RAISE(ABORT, 'touch "
             "refused'); END");
    // The touch is refused, so the whole delete fails.
    EXPECT_EQ(err("db_delete_turn", {{"turnId", second["id"]}}), "db: touch refused");
    ordered_json left = ok("db_get_turns", {{"conversationId", id}});
    ASSERT_EQ(left.size(), 1u);
    // The turn is still there unchanged, its search row remains, and updated_at stays at 1000.
    // Nothing of the delete was kept.
    EXPECT_EQ(left[0], second);
    EXPECT_EQ(ok("db_search", {{"query", "second"}}).size(), 1u);
    EXPECT_EQ(listed(id)["updated_at"], 1000);
}

TEST_F(TurnsTest, ForkCopiesUpToTheForkTurn) {
    std::string source = create("source");
    // The source gets a workspace, a system prompt, a pin and the archived flag. The fork keeps
    // only the workspace.
    ok("db_set_workspace", {{"id", source}, {"workspacePath", "/home/op/Projects/x"}});
    ok("db_set_system_prompt", {{"id", source}, {"systemPrompt", "terse"}});
    ok("db_set_pinned", {{"id", source}, {"pinned", true}});
    ok("db_set_archived", {{"id", source}, {"archived", true}});
    std::vector<ordered_json> turns = seed_four(source);
    // A gap in the source's positions is kept in the copies.
    ok("db_delete_turn", {{"turnId", turns[1]["id"]}});
    // Erasing the deleted turn from the vector keeps turns[i] lined up with copy i, whose
    // positions are 0, 2 and 3.
    turns.erase(turns.begin() + 1);
    ordered_json source_before = listed(source);

    // A fork is made at each remaining turn, so `at` copied turns plus the fork turn itself go
    // into fork `at`.
    for (size_t at = 0; at < turns.size(); ++at) {
        SCOPED_TRACE("fork at " + std::to_string(at));
        ordered_json fork =
            ok("db_fork_conversation", {{"turnId", turns[at]["id"]}, {"newTitle", "fork " + std::to_string(at)}});
        ASSERT_TRUE(fork.is_object());
        EXPECT_TRUE(is_id(fork["id"], "conv_"));
        EXPECT_EQ(fork["title"], "fork " + std::to_string(at));
        EXPECT_EQ(fork["workspace_path"], "/home/op/Projects/x");
        EXPECT_EQ(fork["parent_id"], source);
        EXPECT_EQ(fork["fork_from_turn_id"], turns[at]["id"]);
        // The source was created without a variant, so the fork has none.
        EXPECT_EQ(fork["variant"], nullptr);
        EXPECT_EQ(fork["pinned"], false);
        EXPECT_EQ(fork["archived"], false);
        EXPECT_EQ(fork["created_at"], fork["updated_at"]);
        // The fork answer counts its copied turns, at + 1. The preview is left null even though
        // turns exist.
        EXPECT_EQ(fork["turn_count"], at + 1);
        EXPECT_EQ(fork["preview"], nullptr);
        EXPECT_EQ(fork["system_prompt"], nullptr);

        ordered_json copies = ok("db_get_turns", {{"conversationId", fork["id"]}});
        ASSERT_EQ(copies.size(), at + 1);
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_TRUE(is_id(copies[i]["id"], "turn_"));
            // Each copy gets a new turn id, while position, role, content, reasoning, ts and
            // meta_json are copied unchanged, so the gap at position 1 is kept.
            EXPECT_NE(copies[i]["id"], turns[i]["id"]);
            EXPECT_EQ(copies[i]["conversation_id"], fork["id"]);
            for (const char* key : {"position", "role", "content", "reasoning", "ts", "meta_json"})
                EXPECT_EQ(copies[i][key], turns[i][key]) << key;
        }
        // The list computes what the fork's answer leaves out.
        ordered_json row = listed(fork["id"]);
        // In the list row the preview is the content of the last copied turn, which is the fork
        // turn.
        EXPECT_EQ(row["preview"], turns[at]["content"]);
        EXPECT_EQ(row["turn_count"], at + 1);
    }
    // Forking changed nothing in the source's list row.
    EXPECT_EQ(listed(source), source_before);
}

TEST_F(TurnsTest, ForkKeepsTheSourcesVariant) {
    std::string source = ok("db_create_conversation", {{"title", "s"}, {"variant", "v-small"}})["id"];
    ordered_json turn = append(source, "only");
    // An empty newTitle is accepted as the fork's title.
    ordered_json fork = ok("db_fork_conversation", {{"turnId", turn["id"]}, {"newTitle", ""}});
    EXPECT_EQ(fork["variant"], "v-small");
    EXPECT_EQ(fork["workspace_path"], nullptr);
    EXPECT_EQ(fork["title"], "");
    // The list row equals the fork answer except for the preview, which becomes "only", the
    // content of the one copied turn.
    EXPECT_EQ(listed(fork["id"]), [&] {
        ordered_json expected = fork;
        expected["preview"] = "only";
        return expected;
    }());
}

TEST_F(TurnsTest, AFailedForkLeavesNothing) {
    std::string source = create("source");
    std::vector<ordered_json> turns = seed_four(source);
    // Forking from a turn that does not exist reports no rows.
    EXPECT_EQ(err("db_fork_conversation", {{"turnId", "turn_missing"}, {"newTitle", "f"}}),
              "db: Query returned no rows");

    // The third copy fails: the conversation and the first two copies go too.
    side_sql("CREATE TRIGGER refuse_copy BEFORE INSERT ON turns WHEN new.content = 'and then?' BEGIN "
             "SELECT RAISE(ABORT, 'copy refused'); END");
    // A fork at turns[3] copies four turns, and the third copy is refused. The counts that follow
    // show only the source's four turns and four search rows.
    EXPECT_EQ(err("db_fork_conversation", {{"turnId", turns[3]["id"]}, {"newTitle", "f"}}), "db: copy refused");
    // includeArchived lists every conversation, so the count of 1 proves the fork's conversation
    // was rolled back.
    EXPECT_EQ(ok("db_list_conversations", {{"includeArchived", true}}).size(), 1u);
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns"), "4");
    EXPECT_EQ(side_one("SELECT COUNT(*) FROM turns_fts"), "4");
    // A fork that stops before the refused turn goes through.
    EXPECT_EQ(ok("db_fork_conversation", {{"turnId", turns[1]["id"]}, {"newTitle", "f"}})["turn_count"], 2);
}

}  // namespace
}  // namespace vantel
