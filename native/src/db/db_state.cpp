#include "db/db_state.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include <sqlite3.h>

#include "db/search_bounds.hpp"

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

}  // namespace

DbState::DbState(sqlite3* conn) : m_conn(conn), m_bounds(std::make_unique<store::SearchBounds>()) {}

DbState::~DbState() {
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
    if (auto error = exec(conn, "PRAGMA journal_mode = WAL"); !error.empty()) return error;
    if (auto error = exec(conn, "PRAGMA foreign_keys = ON"); !error.empty()) return error;
    // A modest page cache (8 MiB at most, taken as used). Listing counts every
    // turn through idx_turns_conv, so a cache sized for the indexes would grow
    // with the store and stay that big for the life of the process; pages
    // beyond it come from the system's file cache, which costs the program
    // nothing to keep.
    exec(conn, "PRAGMA cache_size = -8192");

    sqlite3_int64 version = 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) return conn_error(conn);
    if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);

    if (version < 1) {
        if (auto error = run_script(conn, SCHEMA_V1); !error.empty()) return error;
        version = 1;
    }
    if (version == 1) {
        if (auto error = run_script(conn, MIGRATION_V2); !error.empty()) return error;
    }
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
