// A store on a real database file in a temporary folder, called through the
// dispatcher as the page calls it, with a second connection for arranging rows
// the commands themselves would never write.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/fake_shell.hpp"
#include "base/dispatcher.hpp"
#include "base/runtime.hpp"
#include "db/commands.hpp"
#include "db/db_state.hpp"
#include "support/dispatch.hpp"
#include "support/temp_dir.hpp"

namespace vantel::testing {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = DbState::open(m_dir / "data/vantel.db");
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<DbState>>(opened)) << std::get<std::string>(opened);
        m_shell.states().manage(std::get<std::shared_ptr<DbState>>(opened));
        m_dispatcher = std::make_unique<Dispatcher>(m_shell, m_runtime, store_commands());
    }

    void TearDown() override {
        m_dispatcher.reset();
        if (m_side) sqlite3_close(m_side);
    }

    Reply call(const std::string& name, const json& args = json::object()) {
        std::promise<Reply> answered;
        auto answer = answered.get_future();
        bool handled = dispatch_named(*m_dispatcher, name, args, [&](Reply r) { answered.set_value(std::move(r)); });
        if (!handled) return Reply::failure("not handled: " + name);
        return answer.get();
    }

    // The result of a call that must succeed, parsed with its keys in the order
    // they were written.
    ordered_json ok(const std::string& name, const json& args = json::object()) {
        Reply reply = call(name, args);
        if (!reply.ok) {
            ADD_FAILURE() << name << " " << args.dump() << " failed: " << reply.value;
            return nullptr;
        }
        return ordered_json::parse(reply.value);
    }

    // The error text of a call that must fail.
    std::string err(const std::string& name, const json& args = json::object()) {
        Reply reply = call(name, args);
        if (reply.ok) ADD_FAILURE() << name << " " << args.dump() << " succeeded: " << reply.value;
        return reply.ok ? std::string() : reply.value;
    }

    std::string create(const std::string& title) { return ok("db_create_conversation", {{"title", title}})["id"]; }

    ordered_json append(const std::string& conversation, const std::string& content,
                        const std::string& role = "user") {
        return ok("db_append_turn", {{"conversationId", conversation}, {"role", role}, {"content", content}});
    }

    // The listed record of one conversation (archived ones included), or null.
    ordered_json listed(const std::string& id) {
        for (auto& c : ok("db_list_conversations", {{"includeArchived", true}}))
            if (c["id"] == id) return c;
        return nullptr;
    }

    std::vector<std::string> listed_ids(const json& args) {
        std::vector<std::string> ids;
        for (auto& c : ok("db_list_conversations", args)) ids.push_back(c["id"]);
        return ids;
    }

    // Runs SQL on a connection of its own, as another tool on the same file would.
    void side_sql(const std::string& sql) {
        if (!m_side) {
            ASSERT_EQ(sqlite3_open((m_dir / "data/vantel.db").c_str(), &m_side), SQLITE_OK);
        }
        char* error = nullptr;
        int rc = sqlite3_exec(m_side, sql.c_str(), nullptr, nullptr, &error);
        ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    }

    std::string side_one(const std::string& sql) {
        if (!m_side) {
            EXPECT_EQ(sqlite3_open((m_dir / "data/vantel.db").c_str(), &m_side), SQLITE_OK);
        }
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_side, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(m_side);
        std::string out = "<none>";
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            auto text = sqlite3_column_text(stmt, 0);
            out = text ? reinterpret_cast<const char*>(text) : "<null>";
        }
        sqlite3_finalize(stmt);
        return out;
    }

    static bool is_id(const json& value, const std::string& prefix) {
        static const std::regex uuid4("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
        if (!value.is_string()) return false;
        std::string text = value.get<std::string>();
        return text.rfind(prefix, 0) == 0 && std::regex_match(text.substr(prefix.size()), uuid4);
    }

    static std::vector<std::string> keys(const ordered_json& record) {
        std::vector<std::string> out;
        for (auto it = record.begin(); it != record.end(); ++it) out.push_back(it.key());
        return out;
    }

    TempDir m_dir;
    FakeShell m_shell;
    Runtime m_runtime{1};
    std::unique_ptr<Dispatcher> m_dispatcher;
    sqlite3* m_side = nullptr;
};

}  // namespace vantel::testing
