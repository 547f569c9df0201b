// Upper bounds on the turn times of row-id blocks, so a search can walk the
// full-text index from the newest row id down and stop as soon as no row it
// has not seen can be newer than the hits it keeps.
//
// Row ids follow insertion, and turn times nearly do: a fork copies old times
// into new rows, and a clock may step back, so a block's bound is the real
// maximum of its rows, never a guess from its position.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>

struct sqlite3;

namespace vantel::store {

class SearchBounds {
public:
    // 256 row ids a block: a search reads at most about one block of matches
    // beyond the ones it keeps.
    static constexpr int kBlockShift = 8;
    static constexpr std::int64_t kNoRows = INT64_MIN;

    SearchBounds() = default;
    ~SearchBounds();
    SearchBounds(const SearchBounds&) = delete;
    SearchBounds& operator=(const SearchBounds&) = delete;

    // Notes the store at `path`. Its bounds are read when the first search
    // asks for them, on a thread of its own with a connection of its own: the
    // read passes over every turn, and a program that opens a large store and
    // never searches it should neither wait for that nor pay for it in the
    // system's file cache while it starts. `conn` is the store's own
    // connection.
    void start(const std::filesystem::path& path, sqlite3* conn);

    // Notes that this connection inserted or changed the turn with this row id;
    // its block's bound is read again before the next search uses it. Set as
    // the connection's update hook.
    static void on_update(void* self, int op, const char* db, const char* table, long long rowid);

    // Under the store's lock: brings the bounds up to date for `conn`. False
    // while they are not known (not asked for before, still being read, or
    // another connection wrote since); the search then runs the plain query.
    bool refresh(sqlite3* conn);

    // Reads every bound now, on `conn`. The tests and the benchmark use it to
    // take the walk at once instead of waiting for the reader.
    void build_now(sqlite3* conn);

    // For each block that holds rows, in order: the largest bound of it and
    // every block before it.
    using Prefix = std::vector<std::pair<std::int64_t, std::int64_t>>;

    // The largest time of any turn whose row id is at most `rowid`, or kNoRows.
    // Valid after a successful `refresh`.
    std::int64_t newest_at_or_below(std::int64_t rowid) const { return newest_at_or_below(m_prefix, rowid); }
    static std::int64_t newest_at_or_below(const Prefix& prefix, std::int64_t rowid);

    // A copy of the bounds, for a search that walks on a connection of its
    // own once the store's lock is released. Valid after a successful `refresh`.
    Prefix prefix() const { return m_prefix; }

    // How many blocks hold a bound: the blocks that rows exist in, so memory
    // follows the number of turns whatever their row ids.
    size_t block_count() const { return m_block.size(); }

private:
    // The bound of each block that holds rows, in block order.
    using Blocks = std::map<std::int64_t, std::int64_t>;
    static std::int64_t data_version(sqlite3* conn);
    static Blocks read_all(sqlite3* conn, const std::atomic<bool>* stop);
    void stop_reader();
    void restart(sqlite3* conn);
    std::int64_t block_max(sqlite3* conn, std::int64_t block) const;

    std::filesystem::path m_path;

    // Written by the reader thread; the rest under the store's lock only.
    std::mutex m_mutex;
    bool m_ready = false;
    Blocks m_read;

    Blocks m_block;
    // For each block in m_block, in order: the largest bound of it and every
    // block before it.
    Prefix m_prefix;
    std::vector<std::int64_t> m_dirty;   // blocks this connection wrote since
    bool m_have = false;
    bool m_started = false;
    std::int64_t m_version = 0;

    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

}  // namespace vantel::store
