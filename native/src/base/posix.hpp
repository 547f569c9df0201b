// The system calls the program retries or repeats, each wrapped once: reaping
// a child, waiting for its end, reading some or all of a descriptor, writing a
// whole buffer, and drawing random bytes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantel {

// waitpid for `pid` with `options` (0 to block, WNOHANG not to), tried again
// while a signal interrupts it. Returns what waitpid returns, with errno as it
// left it; `status` receives the child's status when given.
pid_t reap(pid_t pid, int* status = nullptr, int options = 0);

// Waits for `pid` to end without reaping it (waitid with WEXITED | WNOWAIT),
// so its id stays the caller's until a later reap. Tried again while a signal
// interrupts it; returns what waitid returns, with errno as it left it.
int wait_exited(pid_t pid, siginfo_t& info);

// Waits at most `timeout_ms` for `pid` to end, without reaping it. True once
// it has ended (or cannot be waited for at all), false when it still runs.
bool wait_exited_for(pid_t pid, int timeout_ms);

// One read of at most `length` bytes into `buffer`, tried again while a
// signal interrupts it. Returns what read returns (0 at the end, -1 on a
// failure), with errno as it left it.
ssize_t read_some(int fd, void* buffer, size_t length);

// Appends what `fd` holds to `out` until its end, or until `limit` bytes have
// been appended, whichever comes first: a caller that refuses more than N
// bytes passes N + 1 and looks at what it got. An interrupted call is tried
// again. Returns 0, or the errno of the call that failed (what was read
// before it stays in `out`); EAGAIN on a descriptor that does not block is
// such a failure.
int read_all(int fd, std::string& out, size_t limit = std::numeric_limits<size_t>::max());

struct WriteOutcome {
    // The bytes written before the loop stopped.
    size_t written = 0;
    // The errno of the call that failed, or 0. With 0, `written` falls short
    // of the data only when a call wrote nothing at all.
    int error = 0;
};

// Writes `data` to `fd` until all of it is written, a call fails (EAGAIN on
// a descriptor that does not block is such a failure) or a call writes
// nothing. An interrupted call is tried again. With `at`, each call writes
// at that offset of the file plus what is already written (pwrite), leaving
// the descriptor's own offset as it was.
WriteOutcome write_all(int fd, std::string_view data, std::optional<off_t> at = std::nullopt);

// How many calls in a row the random source may fail with EINTR, or give
// nothing, before random_bytes gives up.
inline constexpr int kRandomAttempts = 16;

// The signature of getrandom, the source random_bytes draws from.
using RandomSource = ssize_t (*)(void* buffer, size_t length, unsigned flags);

// Fills `out` from the kernel's random source. Returns the error text (as
// strerror gives it) when a call fails with anything but EINTR, or when
// kRandomAttempts calls in a row are interrupted or give nothing.
std::optional<std::string> random_bytes(std::span<unsigned char> out);

// The same from another source: how the bounded retry is tested, since the
// kernel's own source cannot be made to fail.
std::optional<std::string> random_bytes(std::span<unsigned char> out, RandomSource source);

// `count` random bytes as 2 × `count` lower-case hex digits. Throws
// std::runtime_error ("random bytes: WHY") when random_bytes fails.
std::string random_hex(size_t count);

}  // namespace vantel
