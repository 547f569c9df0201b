#include "db/db_state.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "db/search_bounds.hpp"
#include "db/search_lines.hpp"
#include "db/snippet.hpp"

namespace vantel {

const char* const SCHEMA_V1 = R"sql(
CREATE TABLE IF NOT EXISTS conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    workspace_path TEXT,
    parent_id TEXT,
    fork_from_turn_id TEXT,
    variant TEXT,
    pinned INTEGER NOT NULL DEFAULT 0,
    archived INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_conversations_updated ON conversations(archived, updated_at DESC);
CREATE TABLE IF NOT EXISTS turns (
    id TEXT PRIMARY KEY,
    conversation_id TEXT NOT NULL REFERENCES conversations(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    reasoning TEXT,
    ts INTEGER NOT NULL,
    meta_json TEXT
);
CREATE INDEX IF NOT EXISTS idx_turns_conv ON turns(conversation_id, position);
CREATE VIRTUAL TABLE IF NOT EXISTS turns_fts USING fts5(
    content,
    conversation_id UNINDEXED,
    turn_id UNINDEXED,
    tokenize = 'porter'
);
CREATE TRIGGER IF NOT EXISTS turns_ai AFTER INSERT ON turns BEGIN
    INSERT INTO turns_fts(rowid, content, conversation_id, turn_id)
    VALUES (new.rowid, new.content, new.conversation_id, new.id);
END;
CREATE TRIGGER IF NOT EXISTS turns_ad AFTER DELETE ON turns BEGIN
    DELETE FROM turns_fts WHERE rowid = old.rowid;
END;
CREATE TRIGGER IF NOT EXISTS turns_au AFTER UPDATE ON turns BEGIN
    UPDATE turns_fts SET content = new.content WHERE rowid = old.rowid;
END;
PRAGMA user_version = 1;
)sql";

const char* const MIGRATION_V2 = R"sql(
ALTER TABLE conversations ADD COLUMN system_prompt TEXT;
PRAGMA user_version = 2;
)sql";

namespace {

std::string conn_error(sqlite3* conn) { return conn ? sqlite3_errmsg(conn) : "out of memory"; }

// Runs one schema script as a single transaction, so a crash part-way leaves
// the file at its previous version rather than half migrated.
std::string run_script(sqlite3* conn, const char* script) {
    char* message = nullptr;
    std::string sql = std::string("BEGIN DEFERRED;") + script + "COMMIT;";
    if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string error = message ? message : conn_error(conn);
    sqlite3_free(message);
    if (!sqlite3_get_autocommit(conn)) sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
    return error;
}

std::string exec(sqlite3* conn, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(conn, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string error = message ? message : conn_error(conn);
    sqlite3_free(message);
    return error;
}

// The column names of `table` in order; empty when there is no such table.
std::vector<std::string> column_names(sqlite3* conn, const char* table, std::string& error) {
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT name FROM pragma_table_info(?1)", -1, &stmt, nullptr) != SQLITE_OK) {
        error = conn_error(conn);
        sqlite3_finalize(stmt);
        return names;
    }
    sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = sqlite3_column_text(stmt, 0);
        names.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(stmt);
    return names;
}

// The names of the tables, indexes, views and triggers the file holds,
// SQLite's own left out.
std::vector<std::string> object_names(sqlite3* conn, std::string& error) {
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name";
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        error = conn_error(conn);
        sqlite3_finalize(stmt);
        return names;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        auto text = sqlite3_column_text(stmt, 0);
        names.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    if (rc != SQLITE_DONE) error = conn_error(conn);
    sqlite3_finalize(stmt);
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Reads the schema version and checks, before anything is written, that the
// file is this program's store at a version it knows: an empty file, or one
// whose tables are the ones that version made. Another application's database
// is refused untouched. Returns the error, with `version` set on success.
std::string check_known_schema(sqlite3* conn, sqlite3_int64& version) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) {
        std::string error = conn_error(conn);
        sqlite3_finalize(stmt);
        return error;
    }
    int rc = sqlite3_step(stmt);
    version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return conn_error(conn);

    std::string error;
    auto objects = object_names(conn, error);
    if (!error.empty()) return error;
    if (version < 0 || version > kSchemaVersion) {
        return "unknown schema: user_version " + std::to_string(version) + " was not written by this program";
    }
    if (version == 0) {
        if (objects.empty()) return {};
        return "unknown schema: the file holds " + joined(objects) + " but no schema version of this program";
    }
    static const std::vector<std::string> kConversationColumns = {
        "id", "title", "workspace_path", "parent_id", "fork_from_turn_id", "variant",
        "pinned", "archived", "created_at", "updated_at", "system_prompt"};
    static const std::vector<std::string> kTurnColumns = {
        "id", "conversation_id", "position", "role", "content", "reasoning", "ts", "meta_json"};
    static const std::vector<std::string> kSearchColumns = {"content", "conversation_id", "turn_id"};
    auto expected_conversations = kConversationColumns;
    if (version == 1) expected_conversations.pop_back();
    const std::pair<const char*, const std::vector<std::string>*> tables[] = {
        {"conversations", &expected_conversations}, {"turns", &kTurnColumns}, {"turns_fts", &kSearchColumns}};
    for (const auto& [table, columns] : tables) {
        auto found = column_names(conn, table, error);
        if (!error.empty()) return error;
        if (found.empty()) {
            return "unknown schema: user_version " + std::to_string(version) + " but no table " + table;
        }
        if (found != *columns) {
            return std::string("unknown schema: table ") + table + " has the columns " + joined(found);
        }
    }
    return {};
}

}  // namespace

DbState::DbState(sqlite3* conn) : m_conn(conn), m_bounds(std::make_unique<store::SearchBounds>()) {}

DbState::~DbState() {
    m_searches.reset();
    if (m_conn) sqlite3_close_v2(m_conn);
}

std::variant<std::shared_ptr<DbState>, std::string> DbState::open(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    sqlite3* conn = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &conn, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string error = conn_error(conn);
        sqlite3_close_v2(conn);
        return error;
    }
    std::shared_ptr<DbState> state(new DbState(conn));
    sqlite3_extended_result_codes(conn, 1);
    sqlite3_busy_timeout(conn, 5000);
    // SQLite falls back to reading a file it may not write (another user's,
    // or on a read-only mount); every turn written to it would be lost, so
    // such a store is refused like one that cannot be opened at all.
    if (sqlite3_db_readonly(conn, "main") == 1) {
        return std::string(sqlite3_errstr(SQLITE_READONLY)) + ": " + path.string() + " can be read but not written";
    }
    // Nothing is written before the file is known to be this program's.
    sqlite3_int64 version = 0;
    if (auto error = check_known_schema(conn, version); !error.empty()) return error;
    if (auto error = exec(conn, "PRAGMA journal_mode = WAL"); !error.empty()) return error;
    if (auto error = exec(conn, "PRAGMA foreign_keys = ON"); !error.empty()) return error;
    // A modest page cache (8 MiB at most, taken as used). Listing counts every
    // turn through idx_turns_conv, so a cache sized for the indexes would grow
    // with the store and stay that big for the life of the process; pages
    // beyond it come from the system's file cache, which costs the program
    // nothing to keep.
    exec(conn, "PRAGMA cache_size = -8192");

    if (version < 1) {
        if (auto error = run_script(conn, SCHEMA_V1); !error.empty()) return error;
        version = 1;
    }
    if (version == 1) {
        if (auto error = run_script(conn, MIGRATION_V2); !error.empty()) return error;
    }
    if (auto error = store::register_snippet(conn); !error.empty()) return error;
    state->m_searches = std::make_unique<store::SearchLines>(path);
    sqlite3_update_hook(conn, &store::SearchBounds::on_update, state->m_bounds.get());
    state->m_bounds->start(path, conn);
    return state;
}

DbState::Lock::Lock(DbState& db) : m_db(db), m_lock(db.m_mutex), m_exceptions(std::uncaught_exceptions()) {
    if (m_db.m_abandoned) {
        std::fputs("fatal: the database connection was abandoned in the middle of a command\n", stderr);
        std::abort();
    }
}

DbState::Lock::~Lock() {
    if (std::uncaught_exceptions() > m_exceptions) m_db.m_abandoned = true;
}

}  // namespace vantel
