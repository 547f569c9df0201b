// The engine WebSocket address, shared by the WebSocket commands.
#pragma once

#include <mutex>
#include <string>

namespace vantel {

inline constexpr const char* kDefaultEngineUrl = "ws://127.0.0.1:9400";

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

private:
    mutable std::mutex m_mutex;
    std::string m_url = kDefaultEngineUrl;
};

}  // namespace vantel
