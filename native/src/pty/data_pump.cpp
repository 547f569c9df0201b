#include "pty/data_pump.hpp"

#include <algorithm>
#include <system_error>

#include "base/reply.hpp"
#include "pty/commands.hpp"

namespace vantel {

size_t page_length(std::string_view utf8) {
    size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) != 0x80) ++units;  // every character starts with one byte that is no continuation
        if (byte >= 0xF0) ++units;           // four-byte characters are surrogate pairs in the page
    }
    return units;
}

void FlowWindow::sent(size_t units) {
    std::lock_guard lock(m_mutex);
    m_outstanding += units;
    if (m_outstanding >= m_high + m_room) {
        m_stopped_reading = true;
        m_room = 0;
    }
}

void FlowWindow::input_written() {
    {
        std::lock_guard lock(m_mutex);
        // Once per stop: the room is spent when reading stops again.
        if (!m_stopped_reading || m_room > 0 || m_input_room == 0) return;
        m_room = m_input_room;
        if (m_outstanding >= m_high + m_room) return;
        m_stopped_reading = false;
    }
    m_changed.notify_all();
}

void FlowWindow::acknowledge(size_t units) {
    {
        std::lock_guard lock(m_mutex);
        m_outstanding -= std::min(units, m_outstanding);
        if (!m_stopped_reading || m_outstanding > m_low) return;
        m_stopped_reading = false;
        m_room = 0;
    }
    m_changed.notify_all();
}

bool FlowWindow::wait_for_room() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_released || !m_stopped_reading; });
    return !m_released;
}

void FlowWindow::stop_waiting() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

bool FlowWindow::reading() {
    std::lock_guard lock(m_mutex);
    return !m_stopped_reading;
}

size_t FlowWindow::outstanding() {
    std::lock_guard lock(m_mutex);
    return m_outstanding;
}

DataPump::DataPump(ShellHandle& shell, std::shared_ptr<FlowWindow> window)
    : m_shell(shell), m_window(std::move(window)) {
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Pushing on the reader's own thread keeps every event, only slower.
    }
}

DataPump::~DataPump() { finish(); }

void DataPump::wait_for_room() { m_window->wait_for_room(); }

void DataPump::emit_data(std::string text) {
    m_shell.emit_text(kPtyDataChannel, std::move(text), [shared = m_shared] {
        {
            std::lock_guard lock(shared->mutex);
            shared->delivering = false;
        }
        shared->changed.notify_all();
    });
}

void DataPump::push(std::string text) {
    if (text.empty()) return;
    // Counted as soon as it is read: what waits here for the delivery ahead
    // of it is as much the page's to take as what is on its way.
    m_window->sent(page_length(text));
    if (!m_thread.joinable()) {
        emit_data(std::move(text));
        return;
    }
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->queued += text;
    }
    m_shared->changed.notify_all();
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
    m_shell.emit(kPtyEofChannel, std::string("null"));
}

// One delivery at a time: the next waits until the page has the one before,
// and takes everything read meanwhile. At the end, what is queued goes out
// without waiting, so a page that has stopped taking deliveries cannot hold
// the end of the session back.
void DataPump::run() {
    for (;;) {
        std::string text;
        {
            std::unique_lock lock(m_shared->mutex);
            m_shared->changed.wait(lock, [&] {
                return m_shared->finished || (!m_shared->delivering && !m_shared->queued.empty());
            });
            if (m_shared->queued.empty()) return;
            text.swap(m_shared->queued);
            m_shared->delivering = true;
        }
        emit_data(std::move(text));
    }
}

}  // namespace vantel
