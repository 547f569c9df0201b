#include "db/store.hpp"

#include "base/posix.hpp"
#include "base/text.hpp"

#include <sqlite3.h>

namespace vantel::store {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

}  // namespace

Statement::Statement(sqlite3* conn, std::string_view sql) : m_conn(conn) {
    if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(conn);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw DbError(message);
    }
    if (m_stmt == nullptr) throw DbError("empty statement");
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT copies the bytes, so the caller's string may go away
    // before the statement runs.
    if (sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        throw DbError(sqlite3_errmsg(m_conn));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) return bind(index, std::string_view(*text));
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) throw DbError(sqlite3_errmsg(m_conn));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK) throw DbError(sqlite3_errmsg(m_conn));
    return *this;
}

Statement& Statement::bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }

Statement& Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DbError(sqlite3_errmsg(m_conn));
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::fail_column(int column, const char* expected) const {
    const char* name = sqlite3_column_name(m_stmt, column);
    throw DbError(std::string("Invalid column type ") + type_name(sqlite3_column_type(m_stmt, column)) +
                  " at index " + std::to_string(column) + " (" + (name ? name : "?") + "), expected " + expected);
}

std::optional<std::string> Statement::opt_raw_text(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return std::nullopt;
    // Any stored value reads as its text.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    if (bytes == nullptr) {
        if (sqlite3_errcode(m_conn) == SQLITE_NOMEM) throw DbError(sqlite3_errmsg(m_conn));
        return std::string();
    }
    return std::string(bytes, static_cast<size_t>(size));
}

std::string Statement::raw_text(int column) const {
    auto value = opt_raw_text(column);
    if (!value) fail_column(column, "TEXT");
    return std::move(*value);
}

namespace {

// Another tool may have written bytes that are not UTF-8; the answer carries
// U+FFFD in their place rather than failing. Most text is plain ASCII, which
// needs no second pass.
void mend_utf8(std::string& text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p + 8 <= end) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    if (p != end) text = sanitize_utf8(text);
}

}  // namespace

std::optional<std::string> Statement::opt_text(int column) const {
    auto value = opt_raw_text(column);
    if (value) mend_utf8(*value);
    return value;
}

std::string Statement::text(int column) const {
    std::string value = raw_text(column);
    mend_utf8(value);
    return value;
}

std::int64_t Statement::integer(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER) fail_column(column, "INTEGER");
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

bool Statement::flag(int column) const { return integer(column) != 0; }

void exec(sqlite3* conn, std::string_view sql) { Statement(conn, sql).run(); }

// The write lock is taken at the start: a deferred transaction that first reads
// and then writes gets no busy wait when another connection holds the lock,
// and would fail at once where a single statement waits.
Transaction::Transaction(sqlite3* conn) : m_conn(conn) { exec(conn, "BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Still open means a step failed, or the COMMIT itself did (it can leave
    // the transaction open); either way nothing of it may stay.
    if (!sqlite3_get_autocommit(m_conn)) sqlite3_exec(m_conn, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() { exec(m_conn, "COMMIT"); }

Reply answer(const ordered_json& result) {
    try {
        return Reply{true, result.dump()};
    } catch (const ordered_json::type_error&) {
        return Reply::success(result);
    }
}

std::string make_id(std::string_view prefix) {
    unsigned char bytes[16];
    if (auto error = random_bytes(bytes)) throw DbError("random id: " + *error);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return std::string(prefix) + hex_digits(bytes);
}

}  // namespace vantel::store
