// Searches beside the store: a search that runs holds no other store command,
// a newer search of the same caller ends an older one, and the snippets are
// those of FTS5's own snippet() at a cost that follows the text alone.
#include <chrono>
#include <future>
#include <string>

#include <sqlite3.h>

#include "db/search_lines.hpp"
#include "db/store.hpp"
#include "db/store_commands.hpp"
#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;

class SearchLinesTest : public StoreTest {
protected:
    DbState& db() { return m_shell.state<DbState>(); }

    // A search on `caller`'s line that never ends unless it is stopped: a
    // count without end on the line's own connection.
    std::future<Reply> endless(const std::string& caller) {
        auto done = std::make_shared<std::promise<Reply>>();
        auto future = done->get_future();
        db().searches().post(
            caller,
            [](sqlite3* conn, const std::string& error) {
                if (!conn) return Reply::failure(error);
                try {
                    store::Statement count(conn,
                                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                                           "SELECT count(*) FROM n");
                    count.step();
                    return Reply::success(json("ended by itself"));
                } catch (const std::exception& e) {
                    return Reply::failure(e.what());
                }
            },
            [done](Reply reply) { done->set_value(std::move(reply)); });
        return future;
    }
};

TEST_F(SearchLinesTest, ARunningSearchHoldsNoOtherStoreCommand) {
    std::string conversation = create("Notes");
    append(conversation, "the lantern by the door");
    std::future<Reply> running = endless("list");

    // The store's lane and another caller's searches answer meanwhile.
    EXPECT_EQ(append(conversation, "a turn sent behind the search")["position"], 1);
    EXPECT_EQ(ok("db_search", {{"query", "lantern"}, {"caller", "palette"}}).size(), 1u);
    EXPECT_EQ(listed(conversation)["title"], "Notes");

    // A newer search of the same caller ends it, and answers itself.
    ordered_json hits = ok("db_search", {{"query", "behind"}, {"caller", "list"}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["snippet"], "a turn sent ⟦behind⟧ the search");
    Reply superseded = running.get();
    EXPECT_FALSE(superseded.ok);
    EXPECT_EQ(superseded.value, store::kSuperseded);
}

// Queries that once cost the square of their length against a long turn that
// holds their words often: many words repeated, many different words, and
// one long word. Each answers the turns that hold its words (after the bound
// of kMaxSearchTokens tokens, a word missing from the turn no longer counts);
// an append sent behind it answers, and so does a second search of the same
// caller. How long each took is recorded beside the test's result.
TEST_F(SearchLinesTest, QueriesOfManyTermsAgainstALongTurnAnswerTheirHits) {
    std::string conversation = create("Pasted");
    std::string lorem;
    for (int i = 0; i < 16000; ++i) lorem += "lorem ipsum dolor sit amet ";  // 432 kB
    std::string paragraph, hyphenated;
    for (int i = 0; i < 200; ++i) {
        paragraph += (i ? " w" : "w") + std::to_string(i);
        hyphenated += (i ? "-w" : "w") + std::to_string(i);
    }
    std::string often;
    while (often.size() < lorem.size()) often += paragraph + ". ";
    std::string lorem_turn = append(conversation, lorem)["id"];
    std::string often_turn = append(conversation, often)["id"];
    std::string repeated;
    for (int i = 0; i < 40; ++i) repeated += "lorem ipsum dolor sit amet ";

    struct Case {
        const char* name;
        std::string query;
        std::string turn;
    };
    const Case cases[] = {
        {"200 words repeated", repeated, lorem_turn},
        {"200 different words", paragraph, often_turn},
        {"200 different words and one missing after them", paragraph + " missing", often_turn},
        {"one word of 200 tokens", hyphenated, often_turn},
    };
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json args = {{"query", c.query}, {"caller", "list"}};
        auto start = Clock::now();
        std::promise<Reply> first, second;
        testing::dispatch_named(*m_dispatcher, "db_search", args, [&](Reply r) { first.set_value(std::move(r)); });
        EXPECT_EQ(append(conversation, "a turn sent behind the search")["role"], "user");
        auto appended = ms(start);
        testing::dispatch_named(*m_dispatcher, "db_search", args, [&](Reply r) { second.set_value(std::move(r)); });
        Reply older = first.get_future().get();
        Reply newer = second.get_future().get();
        auto answered = ms(start);
        if (older.ok) {
            ordered_json hits = ordered_json::parse(older.value);
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0]["turn_id"], c.turn);
        } else {
            EXPECT_EQ(older.value, store::kSuperseded);
        }
        ASSERT_TRUE(newer.ok) << newer.value;
        ordered_json hits = ordered_json::parse(newer.value);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0]["turn_id"], c.turn);
        RecordProperty(c.name, std::to_string(appended) + " ms to the append, " + std::to_string(answered) +
                                   " ms to both searches");
    }
}

// A newer search stops an older one in the middle of a long turn's snippet,
// which runs inside one step of its statement where the connection's
// progress handler is never called.
TEST_F(SearchLinesTest, ANewerSearchStopsAnOlderOneInsideItsSnippet) {
    std::string conversation = create("Pasted");
    std::string lorem;
    for (int i = 0; i < 20000; ++i) lorem += "lorem ipsum dolor sit amet ";
    append(conversation, lorem);
    std::promise<Reply> older, newer;
    db().searches().post(
        "list",
        [&](sqlite3* conn, const std::string& error) {
            if (!conn) return Reply::failure(error);
            // The newer search comes as this one starts: it is noted at once,
            // and waits on the line behind this one.
            db().searches().post(
                "list",
                [this](sqlite3* conn, const std::string&) { return store::search_read(db(), conn, "lantern", 5); },
                [&](Reply r) { newer.set_value(std::move(r)); });
            return store::search_read(db(), conn, "lorem amet", 5);
        },
        [&](Reply r) { older.set_value(std::move(r)); });
    Reply stopped = older.get_future().get();
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.value, store::kSuperseded);
    Reply answered = newer.get_future().get();
    ASSERT_TRUE(answered.ok) << answered.value;
    EXPECT_EQ(answered.value, "[]");
}

// A script's searches name no caller: each runs in its turn, none stops another.
TEST_F(SearchLinesTest, SearchesWithoutACallerAreNeverSuperseded) {
    std::string conversation = create("Notes");
    append(conversation, "the lantern by the door");
    std::promise<void> release;
    std::promise<Reply> first;
    db().searches().post(
        "",
        [&release, this](sqlite3* conn, const std::string&) {
            release.get_future().wait();
            return store::search_read(db(), conn, "lantern", 5);
        },
        [&first](Reply reply) { first.set_value(std::move(reply)); });
    std::promise<Reply> second;
    m_dispatcher->dispatch(*m_dispatcher->find("db_search"), {{"query", "door"}},
                           [&second](Reply reply) { second.set_value(std::move(reply)); });
    release.set_value();
    Reply a = first.get_future().get(), b = second.get_future().get();
    ASSERT_TRUE(a.ok) << a.value;
    ASSERT_TRUE(b.ok) << b.value;
    EXPECT_EQ(ordered_json::parse(a.value).size(), 1u);
    EXPECT_EQ(ordered_json::parse(b.value).size(), 1u);
}

// The snippet is the one FTS5's snippet() makes, whatever the text: where the
// matches sit, how many there are, sentences, phrases of several words.
TEST_F(SearchLinesTest, SnippetsAreThoseOfTheBuiltInFunction) {
    std::string many;
    for (int i = 0; i < 500; ++i) many += "lorem ipsum dolor sit amet. ";
    std::string sentences = "First part here. Second has the target word near its end target. Third: target again";
    struct Case {
        std::string text, query;
    };
    const Case cases[] = {
        {"short target", "target"},
        {"target at the very start of a text that goes on for quite a few more words than sixteen tokens allow", "target"},
        {"a text that goes on for quite a few more words than sixteen tokens allow before the target", "target"},
        {"one two three four five six seven eight nine ten eleven target twelve thirteen fourteen fifteen sixteen "
         "seventeen eighteen nineteen twenty",
         "target"},
        {sentences, "target"},
        {sentences, "target word"},
        {"words ipsum dolor ipsum, and then dolor; ipsum dolor ipsum dolor alone at the end ipsum", "ipsum dolor"},
        {many, "ipsum dolor"},
        {many + "the rare word comes last", "rare ipsum"},
        {"caf\u00E9 na\u00EFve r\u00E9sum\u00E9 \u2014 running runs ran", "running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query + " in " + c.text.substr(0, 60));
        side_sql("DELETE FROM turns");
        std::string conversation = create("Snippets");
        append(conversation, c.text);
        ordered_json hits = ok("db_search", {{"query", c.query}});
        ASSERT_EQ(hits.size(), 1u);
        std::string expression = store::match_expression(c.query);
        std::string quoted;
        for (char ch : expression) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        EXPECT_EQ(hits[0]["snippet"], side_one("SELECT snippet(turns_fts, 0, '⟦', '⟧', '…', 16) FROM turns_fts "
                                               "WHERE turns_fts MATCH '" + quoted + "'"));
    }
}

}  // namespace
}  // namespace vantel
