#include "pty/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/home.hpp"
#include "pty/commands.hpp"
#include "pty/data_pump.hpp"
#include "pty/utf8_stream.hpp"

namespace vantel {

namespace {

std::string error_text(int err) { return std::strerror(err); }

// A session that was ended but whose shell has not gone (one that ignores the
// hang-up signal, or missed it) gets this long to end by itself; then the
// reader lets go of the terminal, which hangs it up for every process on it.
constexpr auto kEndedGrace = std::chrono::seconds(2);

void pty_reader_loop(ShellHandle& shell, int fd, const SessionSignals& signals, std::shared_ptr<FlowWindow> flow) {
    DataPump pump(shell, std::move(flow));
    Utf8Stream utf8;
    std::vector<char> buffer(kReadSize);
    std::optional<std::chrono::steady_clock::time_point> let_go_at;
    for (;;) {
        pump.wait_for_room();
        // The grace holds against a process that outlives the session and
        // keeps writing, too.
        if (signals.ended()) {
            auto now = std::chrono::steady_clock::now();
            if (!let_go_at) let_go_at = now + kEndedGrace;
            if (now >= *let_go_at) break;
        }
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            pump.push(utf8.decode(std::string_view(buffer.data(), static_cast<size_t>(n))));
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        // Any other error, EIO once every terminal side is closed included,
        // is the end of output. Once the shell is reaped, what is left has
        // been read: a process it left behind may hold the terminal open.
        if (errno != EAGAIN || signals.reaped()) break;
        int timeout = -1;
        if (let_go_at) {
            auto left = *let_go_at - std::chrono::steady_clock::now();
            timeout = std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {signals.wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) signals.consume();
    }
    pump.push(utf8.finish());
    pump.finish();
}

// Empties the slots if they still belong to `generation`. The session lock is
// held from the comparison to the last slot, so a newer session cannot slip in
// between.
void clear_if_current(PtyState& state, std::uint64_t generation) {
    auto session = state.session.lock();
    if (!session || **session != generation) return;
    std::unique_ptr<PtyWriter> writer;
    std::unique_ptr<PtyMaster> master;
    std::unique_ptr<PtyKiller> killer;
    if (auto slot = state.writer.lock()) writer = std::move(**slot);
    if (auto slot = state.master.lock()) master = std::move(**slot);
    if (auto slot = state.killer.lock()) killer = std::move(**slot);
}

void pty_exit_waiter(ShellHandle& shell, PtyState& state, ShellProcess& process, std::uint64_t generation,
                     SessionSignals& signals) {
    std::uint32_t status = process.wait_exit();
    signals.raise_reaped();
    // The slots are emptied before the exit is announced, so a write that
    // follows "pty://exit" finds no session rather than a dead one.
    clear_if_current(state, generation);
    shell.emit(kPtyExitChannel, json(status));
}

// Takes a slot's value out under its lock and releases it after the lock.
template <class T>
std::optional<std::string> empty_slot(PoisonLock<std::unique_ptr<T>>& slot, bool hang_up = false) {
    std::unique_ptr<T> value;
    {
        auto guard = slot.lock();
        if (!guard) return slot.poisoned_text();
        value = std::move(**guard);
        if constexpr (std::is_same_v<T, PtyKiller>) {
            if (hang_up && value) value->hang_up();
        }
    }
    return std::nullopt;
}

// Puts `value` into `slot`, releasing what the slot still held first.
template <class T>
std::optional<std::string> fill_slot(PoisonLock<std::unique_ptr<T>>& slot, std::unique_ptr<T> value) {
    auto guard = slot.lock();
    if (!guard) return slot.poisoned_text();
    (**guard).reset();
    **guard = std::move(value);
    return std::nullopt;
}

// Empties `slot` if it still holds `mine`.
template <class T>
void retract_slot(PoisonLock<std::unique_ptr<T>>& slot, const T* mine) {
    std::unique_ptr<T> value;
    auto guard = slot.lock();
    if (guard && (**guard).get() == mine) value = std::move(**guard);
}

// Everything a session is made of, opened before any slot is touched.
struct NewSession {
    std::shared_ptr<ShellProcess> process;
    std::shared_ptr<SessionSignals> signals;
    // The reader thread's own handle on the controlling side.
    std::shared_ptr<UniqueFd> reader_fd;
    std::unique_ptr<PtyWriter> writer;
    std::unique_ptr<PtyMaster> master;
    std::unique_ptr<PtyKiller> killer;
};

// Opens the terminal pair, starts the shell on it and makes the session's
// parts, or answers the error text of the step that failed; a shell it had
// started is then ended and reaped.
std::variant<NewSession, std::string> open_session(std::uint16_t rows, std::uint16_t cols,
                                                   const std::optional<std::string>& cwd) {
    auto opened = open_terminal_pair(rows, cols);
    if (auto* error = std::get_if<std::string>(&opened)) return "pty open failed: " + *error;
    TerminalPair& pair = std::get<TerminalPair>(opened);
    UniqueFd master(pair.master);
    UniqueFd slave(pair.slave);

    ShellLaunch launch{choose_shell(), {"-l"}, pick_working_folder(cwd, home_text())};
    auto started = start_shell(launch, pair.slave_path);
    if (auto* error = std::get_if<std::string>(&started)) return "spawn command failed: " + *error;

    NewSession session;
    session.process = std::get<std::shared_ptr<ShellProcess>>(started);
    auto fail = [&](std::string text) {
        session.process->end_now();
        return text;
    };
    session.signals = std::make_shared<SessionSignals>();
    if (!session.signals->valid()) return fail("pty reader failed: " + error_text(errno));
    session.killer = std::make_unique<PtyKiller>(session.process, session.signals);
    // The shell holds the terminal side now; without our handle the
    // controlling side sees the end of output once the shell's are closed.
    slave.reset();

    session.reader_fd = std::make_shared<UniqueFd>(::fcntl(master.get(), F_DUPFD_CLOEXEC, 0));
    if (!*session.reader_fd) return fail("pty reader failed: " + error_text(errno));
    int flags = ::fcntl(master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("pty reader failed: " + error_text(errno));

    UniqueFd writer_fd(::fcntl(master.get(), F_DUPFD_CLOEXEC, 0));
    if (!writer_fd) return fail("pty writer failed: " + error_text(errno));
    session.writer = std::make_unique<PtyWriter>(writer_fd.release());
    session.master = std::make_unique<PtyMaster>(std::move(master));
    return session;
}

// Puts a new session into the state: the generation first, then the writer,
// the controlling side and the killer, each under its own lock. Remembers
// what it put in, so that a failure, there or later, takes out exactly that.
class SessionClaim {
public:
    explicit SessionClaim(PtyState& state) : m_state(state) {}

    // Moves the session's slot values in; `generation` receives the raised
    // generation. Returns the first poisoned lock's text.
    std::optional<std::string> install(NewSession& session, std::uint64_t& generation) {
        {
            auto counter = m_state.session.lock();
            if (!counter) return m_state.session.poisoned_text();
            generation = ++**counter;
        }
        m_writer = session.writer.get();
        if (auto error = fill_slot(m_state.writer, std::move(session.writer))) return error;
        m_master = session.master.get();
        if (auto error = fill_slot(m_state.master, std::move(session.master))) return error;
        m_killer = session.killer.get();
        return fill_slot(m_state.killer, std::move(session.killer));
    }

    // Empties each slot that still holds what install() put there.
    void retract() {
        if (m_writer) retract_slot(m_state.writer, m_writer);
        if (m_master) retract_slot(m_state.master, m_master);
        if (m_killer) retract_slot(m_state.killer, m_killer);
    }

private:
    PtyState& m_state;
    const PtyWriter* m_writer = nullptr;
    const PtyMaster* m_master = nullptr;
    const PtyKiller* m_killer = nullptr;
};

}  // namespace

std::optional<std::string> clear_session(PtyState& state) {
    if (auto error = empty_slot(state.killer, true)) return error;
    // The ended session's reader no longer waits for a page that may have
    // gone: it reads out what is left, within its grace.
    state.replace_flow(nullptr);
    if (auto error = empty_slot(state.writer)) return error;
    if (auto error = empty_slot(state.master)) return error;
    return std::nullopt;
}

Reply pty_spawn(const std::shared_ptr<PtyState>& state, ShellHandle& shell, Runtime& runtime, std::uint16_t rows,
                std::uint16_t cols, const std::optional<std::string>& cwd) {
    if (auto error = clear_session(*state)) return Reply::failure(*error);

    auto opened = open_session(rows, cols, cwd);
    if (auto* error = std::get_if<std::string>(&opened)) return Reply::failure(*error);
    NewSession& session = std::get<NewSession>(opened);

    // From here on a failure must not leave the shell behind: it is ended and
    // reaped, and whatever this call put into the slots is taken out again.
    SessionClaim claim(*state);
    auto fail = [&](std::string text) {
        claim.retract();
        session.process->end_now();
        return Reply::failure(std::move(text));
    };
    std::uint64_t generation = 0;
    if (auto error = claim.install(session, generation)) return fail(*error);

    auto flow = std::make_shared<FlowWindow>(kDataInFlightLimit, kDataResumeMark, kInputRoom);
    state->replace_flow(flow);
    // Each thread keeps the program alive until its last event is out.
    try {
        runtime.spawn_thread([&shell, reader_fd = session.reader_fd, signals = session.signals, flow,
                              hold = runtime.hold()] { pty_reader_loop(shell, reader_fd->get(), *signals, flow); });
    } catch (const std::exception& e) {
        return fail(std::string("pty reader failed: ") + e.what());
    }
    try {
        runtime.spawn_thread([&shell, state, process = session.process, generation, signals = session.signals,
                              hold = runtime.hold()] {
            pty_exit_waiter(shell, *state, *process, generation, *signals);
        });
    } catch (const std::exception& e) {
        // The reader sees the end of output once the shell is gone.
        return fail(std::string("spawn command failed: ") + e.what());
    }
    return Reply::null();
}

Reply pty_write(PtyState& state, std::string_view data) {
    auto writer = state.writer.lock();
    if (!writer) return Reply::failure(state.writer.poisoned_text());
    if (!**writer) return Reply::failure("pty is not running");
    if (auto error = (**writer)->write(data)) return Reply::failure("pty write failed: " + *error);
    if (auto flow = state.current_flow()) flow->input_written();
    return Reply::null();
}

Reply pty_resize(PtyState& state, std::uint16_t rows, std::uint16_t cols) {
    auto master = state.master.lock();
    if (!master) return Reply::failure(state.master.poisoned_text());
    if (!**master) return Reply::failure("pty is not running");
    if (auto error = (**master)->resize(rows, cols)) return Reply::failure("pty resize failed: " + *error);
    return Reply::null();
}

Reply pty_kill(PtyState& state) {
    if (auto error = clear_session(state)) return Reply::failure(*error);
    return Reply::null();
}

Reply pty_ack(PtyState& state, std::int64_t count) {
    if (count < 0) return Reply::failure("pty ack count must not be negative");
    if (auto flow = state.current_flow()) flow->acknowledge(static_cast<size_t>(count));
    return Reply::null();
}

}  // namespace vantel
