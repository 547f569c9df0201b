// The frame every store command runs in: the connection lock for the whole
// command, statements prepared afresh with bound values, transactions that roll
// back unless committed, and the one error text "db: " followed by the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/reply.hpp"
#include "db/db_state.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vantel::store {

// A failed step of a store command. Thrown only inside the frame, which turns it
// into the command's error text; it never leaves the store.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cause when a command needs exactly one row and the query yields none.
inline constexpr const char* kNoRows = "Query returned no rows";

// One prepared statement, finalized when it goes out of scope. Values are always
// bound as parameters, never spliced into the text.
class Statement {
public:
    Statement(sqlite3* conn, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as SQLite numbers them.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    // Without this a string literal would pick the boolean overload.
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::optional<std::string>& text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, bool value);

    // Makes the statement ready to run again, with no values bound.
    Statement& reset();

    // Steps once: true when a row is ready, false when the statement is done.
    bool step();
    // Steps to the end, for statements that change rows.
    void run();

    // Readers of the current row. Text that is not valid UTF-8 comes back with
    // U+FFFD in place of the bad bytes; a value of the wrong kind (an integer
    // column holding text, a NULL where none is allowed) fails the command.
    std::string text(int column) const;
    std::optional<std::string> opt_text(int column) const;
    // The stored bytes unmended, for values that are written back (a fork's
    // copies) or used as keys of later statements.
    std::string raw_text(int column) const;
    std::optional<std::string> opt_raw_text(int column) const;
    std::int64_t integer(int column) const;
    bool is_null(int column) const;
    bool flag(int column) const;

private:
    [[noreturn]] void fail_column(int column, const char* expected) const;

    sqlite3* m_conn;
    sqlite3_stmt* m_stmt = nullptr;
};

// Runs one statement that returns no rows.
void exec(sqlite3* conn, std::string_view sql);

// A writing transaction that holds the write lock from its start (waiting for
// it as long as the busy timeout allows) and rolls back when it ends without a
// commit, so a failing step leaves nothing of the command behind.
class Transaction {
public:
    explicit Transaction(sqlite3* conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* m_conn;
};

// "conv_" or "turn_" followed by a random version-4 UUID as 32 lowercase hex digits.
std::string make_id(std::string_view prefix);

// Every time the store writes is epoch_ms_now() (base/clock.hpp): a command
// reads the clock once and writes that one value wherever it writes a time.

// A record answer. Every text the readers return is valid UTF-8, so the fast
// strict writer serves; bytes carried unmended (a fork's copies) fall back to
// the writer that replaces them.
Reply answer(const ordered_json& result);

// Holds the lock for the whole command and answers its result, or "db: " and
// the cause of the first step that failed. The lock is released before the
// answer leaves, and an exception never escapes with the lock held.
template <class Body>
Reply run_command(DbState& db, Body&& body) {
    DbState::Lock lock(db);
    try {
        return body(lock.conn());
    } catch (const std::exception& e) {
        return Reply::failure(std::string("db: ") + e.what());
    }
}

}  // namespace vantel::store
