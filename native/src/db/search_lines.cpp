#include "db/search_lines.hpp"

#include <sqlite3.h>

#include "base/runtime.hpp"
#include "db/snippet.hpp"

namespace vantel::store {

namespace {

// A line's connection checks every this many virtual-machine steps whether a
// newer search has come.
constexpr int kProgressSteps = 1000;

// At most this many callers get a line of their own; any further caller
// shares one of theirs.
constexpr size_t kMaxLines = 8;

}  // namespace

struct SearchLines::Line {
    // Only the line's worker touches the connection.
    sqlite3* conn = nullptr;
    std::string open_error;
    // The number of the newest search sent to the line; a search that is not
    // the newest stops.
    std::atomic<std::uint64_t> newest{0};
    std::uint64_t running = 0;
    std::unique_ptr<SerialWorker> worker = std::make_unique<SerialWorker>();
    // What a snippet asks part-way through a long turn: the progress check.
    SnippetStop snippet_stop{&Line::progress, this};

    ~Line() {
        // The worker is joined first, so nothing uses the connection after.
        worker.reset();
        if (conn) sqlite3_close_v2(conn);
    }

    // A search stopped part-way may leave its read open if the rollback itself
    // was stopped; the next one could then start no snapshot of its own.
    void end_read() {
        if (!conn || sqlite3_get_autocommit(conn)) return;
        sqlite3_progress_handler(conn, 0, nullptr, nullptr);
        sqlite3_exec(conn, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_progress_handler(conn, kProgressSteps, &Line::progress, this);
    }

    static int progress(void* self) {
        auto* line = static_cast<Line*>(self);
        return line->newest.load() != line->running ? 1 : 0;
    }

    sqlite3* connection(const std::filesystem::path& path) {
        if (conn || !open_error.empty()) return conn;
        int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
            open_error = conn ? sqlite3_errmsg(conn) : "out of memory";
            sqlite3_close_v2(conn);
            conn = nullptr;
            return nullptr;
        }
        sqlite3_extended_result_codes(conn, 1);
        sqlite3_busy_timeout(conn, 5000);
        sqlite3_exec(conn, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
        if (auto error = register_snippet(conn, &snippet_stop); !error.empty()) {
            open_error = error;
            sqlite3_close_v2(conn);
            conn = nullptr;
            return nullptr;
        }
        sqlite3_progress_handler(conn, kProgressSteps, &Line::progress, this);
        return conn;
    }
};

SearchLines::SearchLines(std::filesystem::path path) : m_path(std::move(path)) {}

SearchLines::~SearchLines() {
    // Whatever still waits or runs stops at once.
    for (auto& [caller, line] : m_lines) ++line->newest;
}

SearchLines::Line& SearchLines::line(const std::string& caller) {
    std::lock_guard lock(m_mutex);
    auto at = m_lines.find(caller);
    if (at == m_lines.end() && m_lines.size() >= kMaxLines && !caller.empty()) {
        // Never the line of no caller, whose searches must not be stopped.
        at = m_lines.begin()->first.empty() ? std::next(m_lines.begin()) : m_lines.begin();
        return *at->second;
    }
    if (at == m_lines.end()) at = m_lines.emplace(caller, std::make_unique<Line>()).first;
    return *at->second;
}

void SearchLines::post(const std::string& caller, Search search, Answer answer) {
    Line& target = line(caller);
    // The line of no caller never counts, so its searches never stop.
    std::uint64_t mine = caller.empty() ? target.newest.load() : ++target.newest;
    target.worker->post([this, &target, mine, search = std::move(search), answer = std::move(answer)] {
        if (target.newest.load() != mine) {
            answer(Reply::failure(kSuperseded));
            return;
        }
        target.running = mine;
        sqlite3* conn = target.connection(m_path);
        Reply reply = search(conn, target.open_error);
        target.end_read();
        // A search stopped by a newer one answers so, whatever its statement
        // said when it stopped.
        if (!reply.ok && target.newest.load() != mine) reply = Reply::failure(kSuperseded);
        answer(std::move(reply));
    });
}

}  // namespace vantel::store
