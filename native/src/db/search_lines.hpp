// Where searches run: beside the store's lane, never on it. Each caller (the
// palette, the conversation list) has a line of its own: a worker thread and
// a read-only connection, which WAL lets read while the store's connection
// writes. A search sent while an older one of the same caller still waits or
// runs supersedes it: the older one stops at its next progress check (which a
// snippet asks too, part-way through a long turn) and answers so, and typing
// never queues work. Searches that name no caller (a
// script's, through the harness) share one line and each runs in its turn.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/reply.hpp"

struct sqlite3;

namespace vantel {

class DbState;
class SerialWorker;

namespace store {

// What a superseded search answers.
inline constexpr const char* kSuperseded = "db: superseded by a newer search";

class SearchLines {
public:
    explicit SearchLines(std::filesystem::path path);
    // Waits for the searches still running, then closes their connections.
    ~SearchLines();
    SearchLines(const SearchLines&) = delete;
    SearchLines& operator=(const SearchLines&) = delete;

    // Runs `search` on the caller's line, behind nothing but an older search
    // of that caller, which it supersedes; an empty `caller` names none. `search` gets the line's
    // connection, or null with `error` set when it could not be opened, and
    // returns the answer; `answer` receives it on the line's thread.
    using Search = std::function<Reply(sqlite3* conn, const std::string& error)>;
    void post(const std::string& caller, Search search, Answer answer);

private:
    struct Line;
    Line& line(const std::string& caller);

    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Line>> m_lines;
};

}  // namespace store
}  // namespace vantel
