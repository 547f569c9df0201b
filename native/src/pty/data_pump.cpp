#include "pty/data_pump.hpp"

#include <system_error>

#include "base/reply.hpp"

namespace vantel {

DataPump::DataPump(ShellHandle& shell, size_t limit) : m_shell(shell), m_limit(limit) {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Pushing on the reader's own thread keeps every event, only slower.
    }
}

DataPump::~DataPump() { finish(); }

void DataPump::wait_for_room() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return m_shared->in_flight <= m_limit; });
}

void DataPump::emit_data(std::string payload) {
    size_t size = payload.size();
    m_shell.emit("pty://data", std::move(payload), [shared = m_shared, size] {
        {
            std::lock_guard lock(shared->mutex);
            shared->in_flight -= size;
        }
        shared->changed.notify_all();
    });
}

void DataPump::push(std::string text) {
    if (text.empty()) return;
    std::string payload = to_text(json(std::move(text)));
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->in_flight += payload.size();
        if (m_thread.joinable()) {
            m_shared->queue.push_back(std::move(payload));
            m_shared->changed.notify_all();
            return;
        }
    }
    emit_data(std::move(payload));
}

void DataPump::finish() {
    if (m_done) return;
    m_done = true;
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->finished = true;
        }
        m_shared->changed.notify_all();
        m_thread.join();
    }
    m_shell.emit("pty://eof", std::string("null"));
}

// Reads that queued up while an event was being handed over go out as one
// event. Each payload is a JSON string, so two join by dropping the closing
// quote of the first and the opening quote of the second.
void DataPump::run() {
    for (;;) {
        std::string payload;
        {
            std::unique_lock lock(m_shared->mutex);
            m_shared->changed.wait(lock, [&] { return m_shared->finished || !m_shared->queue.empty(); });
            if (m_shared->queue.empty()) return;
            payload = std::move(m_shared->queue.front());
            m_shared->queue.pop_front();
            while (!m_shared->queue.empty() && payload.size() + m_shared->queue.front().size() <= kMaxJoinedPayload) {
                std::string& next = m_shared->queue.front();
                payload.pop_back();
                payload.append(next, 1, std::string::npos);
                m_shared->in_flight -= 2;
                m_shared->queue.pop_front();
            }
        }
        emit_data(std::move(payload));
    }
}

}  // namespace vantel
