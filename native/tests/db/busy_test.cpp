// Commands wait for another connection's write lock as long as the busy
// timeout allows (5 s), the ones that write in a transaction included.
#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;
using namespace std::chrono_literals;

class BusyTest : public StoreTest {
protected:
    // Holds the write lock from another connection for `hold`, on a thread.
    std::thread hold_write_lock(std::chrono::milliseconds hold) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open((m_dir / "data/vantel.db").c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return std::thread([other, hold] {
            std::this_thread::sleep_for(hold);
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
    }
};

TEST_F(BusyTest, TransactionsWaitOutAShortLockAndFailAfterALongOne) {
    std::string id = create("c");
    std::string first = append(id, "first")["id"];
    std::string second = append(id, "second")["id"];

    struct Case {
        const char* name;
        json args;
    };
    const std::vector<Case> writes = {
        {"db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "third"}}},
        {"db_fork_conversation", {{"turnId", second}, {"newTitle", "fork"}}},
        {"db_delete_turn", {{"turnId", first}}},
    };
    for (const auto& write : writes) {
        std::thread holder = hold_write_lock(1200ms);
        auto started = std::chrono::steady_clock::now();
        Reply reply = call(write.name, write.args);
        holder.join();
        EXPECT_TRUE(reply.ok) << write.name << ": " << reply.value;
        EXPECT_GE(std::chrono::steady_clock::now() - started, 1s) << write.name << " did not wait";
    }

    std::thread holder = hold_write_lock(6500ms);
    Reply reply = call("db_append_turn", {{"conversationId", id}, {"role", "user"}, {"content", "late"}});
    holder.join();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "db: database is locked");
    // Nothing of the refused write stays.
    ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
    EXPECT_EQ(turns.size(), 2u);
    // Once the other connection lets go, storing the same turn again stores it
    // once, after the others.
    append(id, "late");
    turns = ok("db_get_turns", {{"conversationId", id}});
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[2]["content"], "late");
}

}  // namespace
}  // namespace vantel
