// Opening "vantel.db": a new file, the migration of older files, and files that
// cannot be opened.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "db/db_state.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vantel {
namespace {

// A second connection to look at the file as any SQLite client would.
class Peek {
public:
    explicit Peek(const fs::path& path) { sqlite3_open(path.c_str(), &m_db); }
    ~Peek() { sqlite3_close(m_db); }

    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto text = sqlite3_column_text(stmt, 0);
            out.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        sqlite3_finalize(stmt);
        return out;
    }
    std::string one(const std::string& sql) {
        auto rows = column(sql);
        return rows.empty() ? "<none>" : rows[0];
    }
    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

private:
    sqlite3* m_db = nullptr;
};

std::shared_ptr<DbState> open_ok(const fs::path& path) {
    auto opened = DbState::open(path);
    if (auto* error = std::get_if<std::string>(&opened)) ADD_FAILURE() << *error;
    return std::get_if<std::shared_ptr<DbState>>(&opened) ? std::get<std::shared_ptr<DbState>>(opened) : nullptr;
}

std::string open_error(const fs::path& path) {
    auto opened = DbState::open(path);
    auto* error = std::get_if<std::string>(&opened);
    return error ? *error : "<opened>";
}

const char* kVersion1 = R"sql(
CREATE TABLE conversations (id TEXT PRIMARY KEY, title TEXT NOT NULL, workspace_path TEXT, parent_id TEXT,
  fork_from_turn_id TEXT, variant TEXT, pinned INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);
CREATE TABLE turns (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
  position INTEGER NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL, reasoning TEXT, ts INTEGER NOT NULL,
  meta_json TEXT);
CREATE VIRTUAL TABLE turns_fts USING fts5(content, conversation_id UNINDEXED, turn_id UNINDEXED, tokenize = 'porter');
INSERT INTO conversations VALUES ('conv_1', 'Old talk', NULL, NULL, NULL, 'DraxeLM Pro', 1, 0, 10, 20);
INSERT INTO turns VALUES ('turn_1', 'conv_1', 0, 'user', 'hello there', NULL, 11, NULL);
INSERT INTO turns_fts(rowid, content, conversation_id, turn_id) VALUES (1, 'hello there', 'conv_1', 'turn_1');
PRAGMA user_version = 1;
)sql";

TEST(DbOpenTest, NewFileGetsTheWholeSchema) {
    testing::TempDir dir;
    auto path = dir / "deep/missing/folders/vantel.db";
    auto db = open_ok(path);
    ASSERT_TRUE(db);
    Peek peek(path);
    EXPECT_EQ(peek.one("PRAGMA user_version"), "2");
    EXPECT_EQ(peek.one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(peek.column("SELECT name FROM pragma_table_info('conversations')"),
              (std::vector<std::string>{"id", "title", "workspace_path", "parent_id", "fork_from_turn_id", "variant",
                                        "pinned", "archived", "created_at", "updated_at", "system_prompt"}));
    EXPECT_EQ(peek.column("SELECT name FROM pragma_table_info('turns')"),
              (std::vector<std::string>{"id", "conversation_id", "position", "role", "content", "reasoning", "ts",
                                        "meta_json"}));
    EXPECT_EQ(peek.column("SELECT name FROM sqlite_master WHERE type IN ('index','trigger') AND name NOT LIKE "
                          "'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"idx_conversations_updated", "idx_turns_conv", "turns_ad", "turns_ai",
                                        "turns_au"}));
    EXPECT_NE(peek.one("SELECT sql FROM sqlite_master WHERE name = 'turns_fts'").find("tokenize = 'porter'"),
              std::string::npos);
    EXPECT_EQ(peek.column("SELECT name || ':' || \"desc\" FROM pragma_index_xinfo('idx_conversations_updated') "
                          "WHERE key = 1"),
              (std::vector<std::string>{"archived:0", "updated_at:1"}));
}

TEST(DbOpenTest, TriggersKeepTheIndexInStepAndKeysAreEnforced) {
    testing::TempDir dir;
    auto path = dir / "vantel.db";
    auto db = open_ok(path);
    ASSERT_TRUE(db);
    {
        DbState::Lock lock(*db);
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(lock.conn(),
                               "INSERT INTO conversations(id,title,created_at,updated_at) VALUES ('c','t',1,1);"
                               "INSERT INTO turns VALUES ('t1','c',0,'user','porting engines',NULL,1,NULL);"
                               "INSERT INTO turns VALUES ('t2','c',1,'assistant','second',NULL,2,NULL);"
                               "UPDATE turns SET content = 'renamed words' WHERE id = 't2';",
                               nullptr, nullptr, &error),
                  SQLITE_OK);
        EXPECT_NE(sqlite3_exec(lock.conn(), "INSERT INTO turns VALUES ('t3','nobody',0,'user','x',NULL,1,NULL)",
                               nullptr, nullptr, &error),
                  SQLITE_OK);
        EXPECT_STREQ(error, "FOREIGN KEY constraint failed");
        sqlite3_free(error);
    }
    Peek peek(path);
    // The porter stemmer finds "porting" from "port".
    EXPECT_EQ(peek.column("SELECT turn_id FROM turns_fts WHERE turns_fts MATCH 'port'"),
              std::vector<std::string>{"t1"});
    EXPECT_EQ(peek.column("SELECT turn_id FROM turns_fts WHERE turns_fts MATCH 'renamed'"),
              std::vector<std::string>{"t2"});
    EXPECT_EQ(peek.one("SELECT count(*) FROM turns_fts t JOIN turns u ON t.rowid = u.rowid AND t.turn_id = u.id"),
              "2");
    {
        DbState::Lock lock(*db);
        ASSERT_EQ(sqlite3_exec(lock.conn(), "DELETE FROM turns WHERE id='t1'; DELETE FROM conversations;", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    EXPECT_EQ(peek.one("SELECT count(*) FROM turns"), "0");
    EXPECT_EQ(peek.one("SELECT count(*) FROM turns_fts"), "0");
}

TEST(DbOpenTest, VersionOneFileIsMigratedWithItsRows) {
    testing::TempDir dir;
    auto path = dir / "vantel.db";
    Peek(path).exec(kVersion1);
    ASSERT_TRUE(open_ok(path));
    Peek peek(path);
    EXPECT_EQ(peek.one("PRAGMA user_version"), "2");
    EXPECT_EQ(peek.one("SELECT title || '|' || ifnull(system_prompt, '<null>') FROM conversations"), "Old talk|<null>");
    EXPECT_EQ(peek.one("SELECT content FROM turns"), "hello there");
}

TEST(DbOpenTest, TheCurrentFileIsUsedUnchanged) {
    testing::TempDir dir;
    auto path = dir / "vantel.db";
    ASSERT_TRUE(open_ok(path));
    Peek(path).exec("INSERT INTO conversations VALUES ('conv_1', 'Kept', NULL, NULL, NULL, NULL, 0, 0, 1, 2, NULL)");
    ASSERT_TRUE(open_ok(path));
    Peek peek(path);
    EXPECT_EQ(peek.one("PRAGMA user_version"), "2");
    EXPECT_EQ(peek.one("SELECT title FROM conversations"), "Kept");
}

// Another application's database, or a schema this program did not write, is
// refused before anything is written: no journal switch, no table added.
TEST(DbOpenTest, ForeignFilesAndUnknownSchemasAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* sql;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"CREATE TABLE keep(x); PRAGMA user_version = 3;",
         "unknown schema: user_version 3 was not written by this program"},
        {"CREATE TABLE keep(x); PRAGMA user_version = 17;",
         "unknown schema: user_version 17 was not written by this program"},
        {"CREATE TABLE keep(x); PRAGMA user_version = -1;",
         "unknown schema: user_version -1 was not written by this program"},
        {"CREATE TABLE keep(x); PRAGMA user_version = 2;", "unknown schema: user_version 2 but no table conversations"},
        {"CREATE TABLE widgets(id, name); CREATE INDEX widgets_name ON widgets(name);",
         "unknown schema: the file holds widgets, widgets_name but no schema version of this program"},
        {"CREATE TABLE conversations(id TEXT PRIMARY KEY, body TEXT); CREATE TABLE turns(id); PRAGMA user_version = 1;",
         "unknown schema: table conversations has the columns id, body"},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        auto path = dir / "vantel.db";
        Peek(path).exec(c.sql);
        const std::string before = testing::read_file(path);
        EXPECT_EQ(open_error(path), c.error) << c.sql;
        EXPECT_EQ(testing::read_file(path), before) << c.sql;
        EXPECT_FALSE(fs::exists(dir / "vantel.db-wal")) << c.sql;
        EXPECT_EQ(Peek(path).one("PRAGMA journal_mode"), "delete") << c.sql;
    }
}

TEST(DbOpenTest, VersionOneWithItsTablesInAnotherShapeIsRefused) {
    testing::TempDir dir;
    auto path = dir / "vantel.db";
    Peek(path).exec(kVersion1);
    Peek(path).exec("ALTER TABLE turns ADD COLUMN extra TEXT");
    const std::string before = testing::read_file(path);
    EXPECT_EQ(open_error(path),
              "unknown schema: table turns has the columns id, conversation_id, position, role, content, reasoning, ts, "
              "meta_json, extra");
    EXPECT_EQ(testing::read_file(path), before);
}

TEST(DbOpenTest, VersionZeroWithTheCurrentTablesIsRefusedUntouched) {
    testing::TempDir dir;
    auto path = dir / "vantel.db";
    ASSERT_TRUE(open_ok(path));
    Peek(path).exec("PRAGMA user_version = 0");
    const std::string error = open_error(path);
    EXPECT_EQ(error.rfind("unknown schema: the file holds conversations, ", 0), 0u) << error;
    // Nothing ran: the version stays where it was.
    EXPECT_EQ(Peek(path).one("PRAGMA user_version"), "0");
}

TEST(DbOpenTest, FilesThatAreNoDatabaseAreRefusedAndKept) {
    testing::TempDir dir;
    auto path = dir.write("vantel.db", std::string(4096, 'x'));
    EXPECT_EQ(open_error(path), "file is not a database");
    EXPECT_EQ(testing::read_file(path), std::string(4096, 'x'));

    fs::create_directories(dir / "folder/vantel.db");
    EXPECT_NE(open_error(dir / "folder/vantel.db"), "<opened>");
}

}  // namespace
}  // namespace vantel
