// The single terminal session's shared state: the writer into the controlling
// side, the controlling side itself (for resizing), the killer of the shell, and
// the session generation, each behind a lock of its own. Commands take one lock
// at a time; a session's exit waiter holds the session lock while it empties
// the three slots, always the session lock first.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/unique_fd.hpp"
#include "pty/data_pump.hpp"
#include "pty/poison_lock.hpp"
#include "pty/pty_writer.hpp"
#include "pty/shell_process.hpp"

namespace vantel {

// The controlling side of the current terminal pair.
class PtyMaster {
public:
    explicit PtyMaster(UniqueFd fd) : m_fd(std::move(fd)) {}
    std::optional<std::string> resize(std::uint16_t rows, std::uint16_t cols) const {
        return resize_terminal(m_fd.get(), rows, cols);
    }

private:
    UniqueFd m_fd;
};

// What a session's reader learns from the rest of the session: that the
// session was ended (by a kill or a new session) and that its shell has been
// reaped. Each raise also makes the wake descriptor readable.
class SessionSignals {
public:
    SessionSignals() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    bool valid() const { return static_cast<bool>(m_wake); }
    int wake_fd() const { return m_wake.get(); }

    void raise_ended() { raise(m_ended); }
    void raise_reaped() { raise(m_reaped); }
    bool ended() const { return m_ended.load(); }
    bool reaped() const { return m_reaped.load(); }
    // Makes the wake descriptor unreadable again until the next raise.
    void consume() const {
        std::uint64_t count;
        [[maybe_unused]] auto ignored = ::read(m_wake.get(), &count, sizeof count);
    }

private:
    void raise(std::atomic<bool>& flag) {
        flag.store(true);
        std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(m_wake.get(), &one, sizeof one);
    }

    UniqueFd m_wake;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_reaped{false};
};

// Sends the hang-up signal to the session's shell, and only while that shell
// has not been reaped; separate from the exit waiter's hold on the process.
// It also tells the session's reader that the session is over.
class PtyKiller {
public:
    PtyKiller(std::shared_ptr<ShellProcess> process, std::shared_ptr<SessionSignals> signals)
        : m_process(std::move(process)), m_signals(std::move(signals)) {}
    void hang_up() const {
        m_process->hang_up();
        m_signals->raise_ended();
    }

private:
    std::shared_ptr<ShellProcess> m_process;
    std::shared_ptr<SessionSignals> m_signals;
};

struct PtyState {
    PoisonLock<std::unique_ptr<PtyWriter>> writer{"pty writer"};
    PoisonLock<std::unique_ptr<PtyMaster>> master{"pty master"};
    PoisonLock<std::unique_ptr<PtyKiller>> killer{"pty killer"};
    // Raised by every session start; keeps an old session's exit waiter off a
    // newer session's slots.
    PoisonLock<std::uint64_t> session{"pty session", 0};

    // The current session's output window, which the page's acknowledgements
    // open. It stays after the shell has ended, so the output left in the
    // terminal keeps its pace, and is let go by the next kill or spawn.
    std::mutex flow_mutex;
    std::shared_ptr<FlowWindow> flow;
    std::shared_ptr<FlowWindow> current_flow() {
        std::lock_guard lock(flow_mutex);
        return flow;
    }
    // Puts `next` in place of the current window; a reader still waiting on
    // the one it replaces stops waiting.
    void replace_flow(std::shared_ptr<FlowWindow> next) {
        std::shared_ptr<FlowWindow> old;
        {
            std::lock_guard lock(flow_mutex);
            old = std::exchange(flow, std::move(next));
        }
        if (old) old->stop_waiting();
    }
};

}  // namespace vantel
