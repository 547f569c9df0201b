#include "db/search_bounds.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <sqlite3.h>

namespace vantel::store {

namespace {

// The reader looks at its stop flag only once per this many rows, so a stop can wait out up to
// that many steps.
constexpr int kStopCheckRows = 4096;

}  // namespace

SearchBounds::~SearchBounds() { stop_reader(); }

void SearchBounds::stop_reader() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    // Cleared only after the join, so the next reader does not stop at once.
    m_stop = false;
}

std::int64_t SearchBounds::data_version(sqlite3* conn) {
    sqlite3_stmt* stmt = nullptr;
    std::int64_t version = -1;
    if (sqlite3_prepare_v2(conn, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

SearchBounds::Blocks SearchBounds::read_all(sqlite3* conn, const std::atomic<bool>* stop) {
    Blocks blocks;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT rowid, ts FROM turns ORDER BY rowid", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw std::runtime_error(sqlite3_errmsg(conn));
    }
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A break here leaves rc at SQLITE_ROW, which the check after the loop accepts, so a
        // stopped read returns its partial blocks without throwing.
        if (stop && ++rows % kStopCheckRows == 0 && stop->load()) break;
        std::int64_t rowid = sqlite3_column_int64(stmt, 0);
        // Negative row ids are skipped here, in on_update and in newest_at_or_below alike, so no
        // block number is negative.
        if (rowid < 0) continue;
        // A time stored as something other than an integer cannot bound
        // anything: the block then never lets the walk stop early.
        std::int64_t ts = sqlite3_column_type(stmt, 1) == SQLITE_INTEGER ? sqlite3_column_int64(stmt, 1) : INT64_MAX;
        // Rows come in row-id order, so a block is nearly always the last one.
        std::int64_t block = rowid >> kBlockShift;
        // A new block starts at kNoRows so the first row's ts replaces it; for example, row ids 10
        // and 300 fall in blocks 0 and 1.
        auto at = blocks.empty() || std::prev(blocks.end())->first != block
                      ? blocks.emplace_hint(blocks.end(), block, kNoRows)
                      : std::prev(blocks.end());
        at->second = std::max(at->second, ts);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(conn));
    return blocks;
}

void SearchBounds::start(const std::filesystem::path& path, sqlite3*) { m_path = path; }

void SearchBounds::restart(sqlite3* conn) {
    stop_reader();
    m_started = true;
    m_have = false;
    // Read before the reader opens, so a write by another connection during the read still changes
    // the version and makes the next refresh restart.
    m_version = data_version(conn);
    {
        std::lock_guard lock(m_mutex);
        m_ready = false;
        m_read.clear();
    }
    if (m_path.empty()) return;
    // The thread uses this object's members; stop_reader, run by the destructor and by each
    // restart, joins it first.
    m_reader = std::thread([this] {
        sqlite3* reader = nullptr;
        int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(m_path.c_str(), &reader, flags, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(reader, 5000);
            try {
                auto blocks = read_all(reader, &m_stop);
                // A stopped read is partial, so it is dropped rather than published.
                if (!m_stop) {
                    std::lock_guard lock(m_mutex);
                    m_read = std::move(blocks);
                    m_ready = true;
                }
            } catch (const std::exception&) {
                // Without bounds every search runs the plain query.
            }
        }
        // Also closes a handle that a failed open left behind.
        sqlite3_close_v2(reader);
    });
}

void SearchBounds::on_update(void* self, int op, const char*, const char* table, long long rowid) {
    if (op == SQLITE_DELETE || std::strcmp(table, "turns") != 0 || rowid < 0) return;
    // A deleted row leaves its block's bound an upper bound still; inserted
    // and changed rows may raise it.
    auto& dirty = static_cast<SearchBounds*>(self)->m_dirty;
    std::int64_t block = rowid >> kBlockShift;
    // Rows arrive mostly in order, so a run of inserts notes its block once.
    if (dirty.empty() || dirty.back() != block) dirty.push_back(block);
}

std::int64_t SearchBounds::block_max(sqlite3* conn, std::int64_t block) const {
    sqlite3_stmt* stmt = nullptr;
    std::int64_t out = kNoRows;
    const char* sql =
        "SELECT MAX(CASE WHEN typeof(ts) = 'integer' THEN ts ELSE 9223372036854775807 END)"
        " FROM turns WHERE rowid >= ?1 AND rowid < ?2";
    if (sqlite3_prepare_v2(conn, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw std::runtime_error(sqlite3_errmsg(conn));
    }
    // Block 2, for example, covers row ids 512 up to but not including 768.
    sqlite3_bind_int64(stmt, 1, block << kBlockShift);
    sqlite3_bind_int64(stmt, 2, (block + 1) << kBlockShift);
    int rc = sqlite3_step(stmt);
    // MAX over no rows is NULL, so a block emptied by deletes yields kNoRows and refresh erases
    // it.
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(conn));
    return out;
}

bool SearchBounds::refresh(sqlite3* conn) {
    if (!m_started || data_version(conn) != m_version) {
        // Asked for the first time, or another connection wrote: any block
        // may have changed.
        restart(conn);
        return false;
    }
    if (!m_have) {
        std::lock_guard lock(m_mutex);
        if (!m_ready) return false;
        m_block = std::move(m_read);
        m_read.clear();
        m_have = true;
        // An empty prefix differs in size from the adopted blocks, which forces the rebuild below.
        m_prefix.clear();
    }
    bool changed = m_prefix.size() != m_block.size();
    if (!m_dirty.empty()) {
        std::sort(m_dirty.begin(), m_dirty.end());
        m_dirty.erase(std::unique(m_dirty.begin(), m_dirty.end()), m_dirty.end());
        for (std::int64_t block : m_dirty) {
            std::int64_t bound = block_max(conn, block);
            if (bound == kNoRows) {
                m_block.erase(block);
            } else {
                m_block[block] = bound;
            }
        }
        m_dirty.clear();
        changed = true;
    }
    if (changed) {
        m_prefix.clear();
        m_prefix.reserve(m_block.size());
        std::int64_t running = kNoRows;
        // Bounds {0:100, 1:90, 3:150} give the prefix (0,100), (1,100), (3,150).
        for (const auto& [block, bound] : m_block) m_prefix.emplace_back(block, running = std::max(running, bound));
    }
    return true;
}

void SearchBounds::build_now(sqlite3* conn) {
    stop_reader();
    m_block = read_all(conn, nullptr);
    m_prefix.clear();
    m_dirty.clear();
    m_have = true;
    m_started = true;
    m_version = data_version(conn);
    // The reader was joined above; clearing m_ready keeps refresh from adopting its older read
    // over these blocks.
    std::lock_guard lock(m_mutex);
    m_ready = false;
    m_read.clear();
}

std::int64_t SearchBounds::newest_at_or_below(const Prefix& prefix, std::int64_t rowid) {
    if (rowid < 0) return kNoRows;
    std::int64_t block = rowid >> kBlockShift;
    // The last block at or below this row's block.
    auto after = std::upper_bound(prefix.begin(), prefix.end(), block,
                                  [](std::int64_t b, const auto& entry) { return b < entry.first; });
    // With the prefix (0,100), (1,100), (3,150), row 600 is in block 2, so the search lands on
    // block 3 and steps back to (1,100), giving 100. A row below the first block gives kNoRows.
    return after == prefix.begin() ? kNoRows : std::prev(after)->second;
}

}  // namespace vantel::store
