#include "pty/pty_writer.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/posix.hpp"

namespace vantel {

struct PtyWriter::Channel {
    explicit Channel(int descriptor) : fd(descriptor), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Channel() {
        ::close(fd);
        if (wake >= 0) ::close(wake);
    }

    // Writes queued input until it is gone or the terminal is full. Returns
    // false with `error` set when a write failed. Runs under `mutex`.
    bool write_queued() {
        while (!queue.empty()) {
            const std::string& front = queue.front();
            WriteOutcome wrote = write_all(fd, std::string_view(front).substr(offset));
            offset += wrote.written;
            waiting -= wrote.written;
            if (offset == front.size()) {
                queue.pop_front();
                offset = 0;
                continue;
            }
            if (wrote.error == 0 || wrote.error == EAGAIN) return true;
            error = std::strerror(wrote.error);
            drop_queue();
            return false;
        }
        return true;
    }

    void drop_queue() {
        queue.clear();
        offset = 0;
        waiting = 0;
    }

    // The thread that feeds queued input to the terminal as it makes room.
    static void drain(std::shared_ptr<Channel> self) {
        for (;;) {
            struct pollfd fds[2] = {{self->fd, POLLOUT, 0}, {self->wake, POLLIN, 0}};
            int ready = ::poll(fds, self->wake >= 0 ? 2 : 1, -1);
            if (ready < 0 && errno != EINTR) {
                std::lock_guard lock(self->mutex);
                self->error = std::strerror(errno);
                self->drop_queue();
                self->draining = false;
                return;
            }
            std::lock_guard lock(self->mutex);
            if (self->cancelled) {
                self->drop_queue();
                self->draining = false;
                return;
            }
            if (ready <= 0) continue;
            if (!self->write_queued() || self->queue.empty()) {
                self->draining = false;
                return;
            }
        }
    }

    const int fd;
    const int wake;  // readable once the writer is released
    mutable std::mutex mutex;
    std::deque<std::string> queue;
    size_t offset = 0;  // of the queue's front already written
    size_t waiting = 0;
    bool draining = false;
    bool cancelled = false;
    std::string error;
};

PtyWriter::PtyWriter(int fd) : m_channel(std::make_shared<Channel>(fd)) {}

PtyWriter::~PtyWriter() {
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->cancelled = true;
        m_channel->drop_queue();
    }
    if (m_channel->wake >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(m_channel->wake, &one, sizeof one);
    }
}

size_t PtyWriter::waiting() const {
    std::lock_guard lock(m_channel->mutex);
    return m_channel->waiting;
}

std::optional<std::string> PtyWriter::write(std::string_view data) {
    Channel& ch = *m_channel;
    std::lock_guard lock(ch.mutex);
    if (!ch.error.empty()) return std::exchange(ch.error, std::string());
    if (data.empty()) return std::nullopt;
    if (!ch.queue.empty()) {
        // Later input keeps its place behind the input already waiting.
        if (ch.waiting >= kWaitingLimit) return std::string(std::strerror(EAGAIN));
        ch.queue.emplace_back(data);
        ch.waiting += data.size();
        return std::nullopt;
    }
    // A full terminal (EAGAIN, or a write that takes nothing) leaves the rest
    // for the drain thread; any other failure is the call's.
    WriteOutcome wrote = write_all(ch.fd, data);
    if (wrote.error != 0 && wrote.error != EAGAIN) return std::string(std::strerror(wrote.error));
    size_t done = wrote.written;
    if (done == data.size()) return std::nullopt;
    // The queue was empty, so no drain thread runs: start one for the rest.
    ch.queue.emplace_back(data.substr(done));
    ch.waiting = data.size() - done;
    if (ch.wake < 0) {
        ch.drop_queue();
        return std::string(std::strerror(EAGAIN));
    }
    try {
        std::thread(&Channel::drain, m_channel).detach();
        ch.draining = true;
    } catch (const std::system_error& e) {
        ch.drop_queue();
        return std::string(e.code().message());
    }
    return std::nullopt;
}

}  // namespace vantel
