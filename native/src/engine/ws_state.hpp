// The engine WebSocket address, shared by the WebSocket commands.
#pragma once

#include <mutex>
#include <string>

namespace vantel {

inline constexpr const char* kDefaultEngineUrl = "ws://127.0.0.1:9400";

// How long a server may take to open a connection (connect, TLS and the
// opening handshake together), and to send each message after the request or
// the message before: a server that accepts and then stalls fails the call
// with the deadline it missed, instead of holding it until it closes.
struct WsDeadlines {
    int handshake_ms = 10000;
    int answer_ms = 30000;
};

// A deadline as the errors say it: whole seconds, or milliseconds below one.
std::string deadline_text(int ms);

// Held in memory only: every start of the program begins with the default.
// The lock is taken only to copy or replace the string, never across a
// network operation, so no caller waits for long.
class WsState {
public:
    std::string get() const {
        std::lock_guard lock(m_mutex);
        return m_url;
    }

    void set(std::string url) {
        std::lock_guard lock(m_mutex);
        m_url = std::move(url);
    }

    WsDeadlines deadlines() const {
        std::lock_guard lock(m_mutex);
        return m_deadlines;
    }

    // Shorter deadlines let the tests meet a stalling server quickly.
    void set_deadlines(WsDeadlines deadlines) {
        std::lock_guard lock(m_mutex);
        m_deadlines = deadlines;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_url = kDefaultEngineUrl;
    WsDeadlines m_deadlines;
};

}  // namespace vantel
