// The search's walk from the newest row down against the plain ordered query:
// the same hits in the same order on every kind of store, except which of
// several turns of equal time come first or make the cut.
#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "db/search_bounds.hpp"
#include "db/store_commands.hpp"
#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;

class SearchWalkTest : public StoreTest {
protected:
    DbState& db() { return m_shell.states().get<DbState>(); }

    // Reads the bounds now and checks the walk will use them.
    void take_the_walk() {
        store::build_search_bounds(db());
        DbState::Lock lock(db());
        ASSERT_TRUE(lock.search_bounds().refresh(lock.conn()));
    }

    bool walk_ready() {
        DbState::Lock lock(db());
        return lock.search_bounds().refresh(lock.conn());
    }

    static ordered_json parse(const Reply& reply) {
        EXPECT_TRUE(reply.ok) << reply.value;
        return reply.ok ? ordered_json::parse(reply.value) : ordered_json::array();
    }

    // The two answers agree: the same times in the same order, and for every
    // time but the last (where the cut may fall between equal times) the same
    // hits; the hits themselves identical field by field.
    void expect_agree(const std::string& query, std::int64_t limit) {
        ordered_json walked = parse(store::search_walk(db(), query, limit));
        ordered_json plain = parse(store::search_plain(db(), query, limit));
        SCOPED_TRACE(query + " limit " + std::to_string(limit));
        ASSERT_EQ(walked.size(), plain.size());
        std::map<std::int64_t, std::multiset<std::string>> by_time_walked, by_time_plain;
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(walked[i]["ts"], plain[i]["ts"]) << i;
            by_time_walked[walked[i]["ts"]].insert(walked[i].dump());
            by_time_plain[plain[i]["ts"]].insert(plain[i].dump());
        }
        if (plain.empty()) return;
        std::int64_t last = plain.back()["ts"];
        for (auto& [ts, hits] : by_time_plain) {
            if (ts != last) {
                EXPECT_EQ(by_time_walked[ts], hits) << "at ts " << ts;
            }
        }
    }

    void expect_agree_all(const std::vector<std::string>& queries) {
        for (const auto& query : queries)
            for (std::int64_t limit : {0, 1, 2, 7, 50, -1}) expect_agree(query, limit);
    }

    void set_ts(const std::string& turn_id, std::int64_t ts) {
        side_sql("UPDATE turns SET ts = " + std::to_string(ts) + " WHERE id = '" + turn_id + "'");
    }
};

TEST_F(SearchWalkTest, AgreesOnForksEqualTimesAndDeletedTurns) {
    std::string a = create("A");
    std::vector<std::string> turns;
    // More turns than one row-id block, so the walk crosses blocks.
    for (int i = 0; i < 700; ++i) {
        std::string text = "every turn " + std::string(i % 3 == 0 ? "third " : "") + (i == 350 ? "lonely " : "") +
                           "n" + std::to_string(i);
        turns.push_back(append(a, text)["id"]);
    }
    for (size_t i = 0; i < turns.size(); ++i) set_ts(turns[i], 10'000 + static_cast<std::int64_t>(i / 4));
    // A fork copies old times into the newest rows; a clock stepped back puts
    // an old time on a late row and a new time on an early one.
    ok("db_fork_conversation", {{"turnId", turns[500]}, {"newTitle", "Fork"}});
    set_ts(turns[690], 1);
    set_ts(turns[3], 99'999);
    ok("db_delete_turn", {{"turnId", turns[699]}});
    take_the_walk();
    expect_agree_all({"every", "third", "lonely", "n42", "absent", "turn third"});

    // The store's own writes after the bounds were read keep them true.
    std::string b = create("B");
    for (int i = 0; i < 20; ++i) append(b, "every late third");
    ok("db_fork_conversation", {{"turnId", turns[10]}, {"newTitle", "Old fork"}});
    ok("db_delete_turn", {{"turnId", turns[3]}});
    ok("db_delete_conversation", {{"id", a}});
    ASSERT_TRUE(walk_ready());
    expect_agree_all({"every", "third", "late", "lonely"});
}

TEST_F(SearchWalkTest, TheBoundsAreReadWhenTheFirstSearchAsksNotAtOpen) {
    std::string a = create("A");
    for (int i = 0; i < 300; ++i) append(a, "word " + std::to_string(i));
    // Opening read nothing: the first ask starts the reader and gets the plain query.
    EXPECT_FALSE(walk_ready());
    bool ready = false;
    for (int i = 0; i < 500 && !(ready = walk_ready()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ready);
    expect_agree("word", 5);
}

TEST_F(SearchWalkTest, AnotherConnectionsWriteSendsTheSearchToThePlainQueryUntilReadAgain) {
    std::string a = create("A");
    std::vector<std::string> turns;
    for (int i = 0; i < 300; ++i) turns.push_back(append(a, "word " + std::to_string(i))["id"]);
    take_the_walk();
    // Another tool moves the oldest turn to the front: the bounds read before
    // would hide it, so they must not be used.
    set_ts(turns[0], INT64_C(9'000'000'000'000));
    EXPECT_FALSE(walk_ready());
    ordered_json hits = parse(store::search_walk(db(), "word", 1));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["turn_id"], turns[0]);
    take_the_walk();
    expect_agree("word", 1);
}

TEST_F(SearchWalkTest, TheBoundsFollowTheRowsThatExistNotTheLargestRowId) {
    std::string a = create("A");
    for (int i = 0; i < 600; ++i) append(a, "word " + std::to_string(i));
    // Another tool writes one turn with a row id far beyond the rest; the
    // bounds must not grow with that number.
    constexpr std::int64_t kFar = INT64_C(1) << 34;
    side_sql("INSERT INTO turns(rowid, id, conversation_id, position, role, content, ts) VALUES (" +
             std::to_string(kFar) + ", 'turn_far', '" + a + "', 600, 'user', 'word far', 9000000000000)");
    take_the_walk();
    {
        DbState::Lock lock(db());
        const auto& bounds = lock.search_bounds();
        // Rows 1 to 600 lie in three blocks of 256, and the far one in a fourth.
        EXPECT_EQ(bounds.block_count(), 4u);
        EXPECT_EQ(bounds.newest_at_or_below(kFar), INT64_C(9000000000000));
        EXPECT_EQ(bounds.newest_at_or_below(kFar - 1), bounds.newest_at_or_below(600));
        EXPECT_EQ(bounds.newest_at_or_below(kFar + 1000), INT64_C(9000000000000));
    }
    // This connection's own write lands right after the far row, in its block.
    append(a, "word after");
    ASSERT_TRUE(walk_ready());
    {
        DbState::Lock lock(db());
        EXPECT_EQ(lock.search_bounds().block_count(), 4u);
    }
    ordered_json hits = parse(store::search_walk(db(), "word", 2));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["turn_id"], "turn_far");
    EXPECT_EQ(hits[1]["snippet"].get<std::string>().find("after") != std::string::npos, true);
    expect_agree("word", 3);
}

TEST_F(SearchWalkTest, AgreesOnSeededRandomStores) {
    const std::vector<std::string> words = {"amber", "basalt", "cedar", "delta", "ember", "fjord"};
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::vector<std::string> conversations = {create("c0"), create("c1"), create("c2")};
        std::vector<std::string> turns;
        for (int i = 0; i < 600; ++i) {
            std::string text;
            for (const auto& word : words)
                if (random() % 4 == 0) text += word + " ";
            text += "row" + std::to_string(random() % 50);
            turns.push_back(append(conversations[random() % conversations.size()], text)["id"]);
        }
        // Times mostly rising with storage, with runs of equal times and a few
        // far out of place.
        std::int64_t ts = 1'000;
        std::string batch;
        for (const auto& turn : turns) {
            ts += random() % 3;
            std::int64_t t = random() % 40 == 0 ? static_cast<std::int64_t>(random() % 2'000) : ts;
            batch += "UPDATE turns SET ts = " + std::to_string(t) + " WHERE id = '" + turn + "';";
        }
        side_sql("BEGIN;" + batch + "COMMIT;");
        for (int i = 0; i < 3; ++i)
            ok("db_fork_conversation", {{"turnId", turns[random() % turns.size()]}, {"newTitle", "f"}});
        take_the_walk();
        std::shuffle(turns.begin(), turns.end(), random);
        for (int i = 0; i < 40; ++i) ok("db_delete_turn", {{"turnId", turns[i]}});
        ASSERT_TRUE(walk_ready());
        expect_agree_all({"amber", "basalt cedar", "ember fjord delta", "row7", "nothing"});
        for (const auto& c : conversations) ok("db_delete_conversation", {{"id", c}});
    }
}

}  // namespace
}  // namespace vantel
