// The conversation store's database: schema, opening and the one shared
// connection behind its lock.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

struct sqlite3;

namespace vantel {

namespace store {
class SearchBounds;
class SearchLines;
}

extern const char* const SCHEMA_V1;
extern const char* const MIGRATION_V2;
inline constexpr int kSchemaVersion = 2;

class DbState {
public:
    ~DbState();
    DbState(const DbState&) = delete;
    DbState& operator=(const DbState&) = delete;

    // Opens (creating the file and its missing folders) and brings the schema up
    // to date. Returns the state, or SQLite's error text.
    static std::variant<std::shared_ptr<DbState>, std::string> open(const std::filesystem::path& path);

    // Holds the connection lock for one whole store command.
    class Lock {
    public:
        explicit Lock(DbState& db);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        sqlite3* conn() const { return m_db.m_conn; }
        // The row-id block bounds of the search, kept up to date by this connection's writes.
        store::SearchBounds& search_bounds() const { return *m_db.m_bounds; }

    private:
        DbState& m_db;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    // The lines searches run on, beside the store's lock.
    store::SearchLines& searches() { return *m_searches; }

private:
    explicit DbState(sqlite3* conn);

    std::mutex m_mutex;
    sqlite3* m_conn;
    std::unique_ptr<store::SearchBounds> m_bounds;
    // Ended first: a search still running takes the lock and the bounds.
    std::unique_ptr<store::SearchLines> m_searches;
    // Set when a command ended by an exception while holding the lock; the
    // connection may then be mid-transaction and is not used again.
    bool m_abandoned = false;
};

}  // namespace vantel
