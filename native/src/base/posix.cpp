/*
 * Wraps system calls in loops that retry on EINTR. On top of these it builds a bounded wait for a
 * child's end, reads and writes of whole buffers, and random bytes drawn with a capped count of
 * fruitless tries. read_all builds on read_some and random_hex on random_bytes; nothing else is
 * shared.
 */
#include "base/posix.hpp"

#include <poll.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "base/text.hpp"

namespace vantel {

pid_t reap(pid_t pid, int* status, int options) {
    pid_t got;
    while ((got = ::waitpid(pid, status, options)) < 0 && errno == EINTR) {
    }
    return got;
}

int wait_exited(pid_t pid, siginfo_t& info) {
    int rc;
    while ((rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
    }
    return rc;
}

bool wait_exited_for(pid_t pid, int timeout_ms) {
    auto ended = [pid] {
        siginfo_t info{};
        int rc;
        while ((rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 &&
               errno == EINTR) {
        }
        // With WNOHANG, waitid returns 0 and leaves si_pid at 0 while the child runs, which is why
        // info is zeroed first; a failure such as ECHILD counts as ended, since there is nothing
        // left to wait for.
        return rc != 0 || info.si_pid == pid;
    };
    // A descriptor of the process becomes readable when it ends.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd watch{fd, POLLIN, 0};
            // The time left is clamped at 0, so a passed deadline polls without blocking; after
            // EINTR the loop works out the time left again.
            int rc = ::poll(&watch, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (rc < 0 && errno == EINTR) continue;
            ::close(fd);
            // The descriptor is closed whatever poll gave, and on a timeout or a poll failure
            // ended() checks once more.
            return rc > 0 || ended();
        }
    }
    // Without process descriptors, the end is looked for every few
    // milliseconds.
    for (int waited = 0;; waited += 10) {
        if (ended()) return true;
        if (waited >= timeout_ms) return false;
        ::usleep(10000);
    }
}

ssize_t read_some(int fd, void* buffer, size_t length) {
    ssize_t n;
    while ((n = ::read(fd, buffer, length)) < 0 && errno == EINTR) {
    }
    return n;
}

int read_all(int fd, std::string& out, size_t limit) {
    char buffer[65536];
    for (size_t taken = 0; taken < limit;) {
        // Each read asks for no more than the limit still allows, so `out` never grows by more
        // than `limit` bytes.
        ssize_t n = read_some(fd, buffer, std::min(sizeof buffer, limit - taken));
        if (n < 0) return errno;
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        taken += static_cast<size_t>(n);
    }
    return 0;
}

WriteOutcome write_all(int fd, std::string_view data, std::optional<off_t> at) {
    WriteOutcome outcome;
    while (outcome.written < data.size()) {
        const char* from = data.data() + outcome.written;
        size_t left = data.size() - outcome.written;
        // pwrite leaves the descriptor's offset alone, so the file offset is advanced here by what
        // has been written.
        ssize_t n = at ? ::pwrite(fd, from, left, *at + static_cast<off_t>(outcome.written)) : ::write(fd, from, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            outcome.error = errno;
            break;
        }
        // A call that writes nothing ends the loop with error still 0 and `written` short.
        if (n == 0) break;
        outcome.written += static_cast<size_t>(n);
    }
    return outcome;
}

std::optional<std::string> random_bytes(std::span<unsigned char> out) { return random_bytes(out, ::getrandom); }

std::optional<std::string> random_bytes(std::span<unsigned char> out, RandomSource source) {
    size_t got = 0;
    int fruitless = 0;
    while (got < out.size()) {
        ssize_t n = source(out.data() + got, out.size() - got, 0);
        // fruitless counts EINTRs and empty reads in a row and goes back to zero on any progress;
        // 16 interrupts in a row give the EINTR text.
        if (n < 0 && errno != EINTR) return std::string(std::strerror(errno));
        if (n > 0) {
            got += static_cast<size_t>(n);
            fruitless = 0;
            continue;
        }
        // Interrupted, or given nothing: worth another try, but not for ever.
        if (++fruitless == kRandomAttempts)
            return std::string(n < 0 ? std::strerror(EINTR) : "the random source gives no bytes");
    }
    return std::nullopt;
}

std::string random_hex(size_t count) {
    std::string bytes(count, '\0');
    auto span = std::span(reinterpret_cast<unsigned char*>(bytes.data()), count);
    if (auto error = random_bytes(span)) throw std::runtime_error("random bytes: " + *error);
    return hex_digits(span);
}

}  // namespace vantel
