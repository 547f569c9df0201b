// The wrapped system calls: reaping and waiting for children, reading and
// writing whole buffers, and drawing random bytes, each through the cases its callers rely
// on, interruptions by signals among them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/posix.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

// Counts SIGUSR1 deliveries to the test thread. The handler writes it and the `after` thread polls
// it, hence atomic. It is global because a plain signal handler cannot reach an object.
std::atomic<int> g_interruptions{0};

// The handler only counts. Installing it instead of SIGUSR1's default action, which ends the
// process, lets a blocked call come back with EINTR rather than kill the test.
void count_interruption(int) { g_interruptions.fetch_add(1); }

// While it lives, signals interrupt the thread that made it every couple of
// milliseconds: a blocking call on that thread fails with EINTR unless it is
// tried again. The handler is installed without SA_RESTART for that.
class Interrupter {
public:
    // The target is the thread that constructs the object, not the sender thread started below. So
    // the blocking call under test must run on the constructing thread.
    Interrupter() : m_target(::pthread_self()) {
        struct sigaction action {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &m_previous);
        // Reset after the handler is in place, so `after(count)` counts only this object's
        // signals. Being global, it is meaningful for one live Interrupter at a time.
        g_interruptions = 0;
        // Sends SIGUSR1 about every 2 ms until the destructor sets m_stop.
        m_thread = std::thread([this] {
            while (!m_stop) {
                ::pthread_kill(m_target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Stops and joins the sender before restoring the previous action. Otherwise a SIGUSR1 sent
    // late could meet the default action and end the process.
    ~Interrupter() {
        m_stop = true;
        m_thread.join();
        ::sigaction(SIGUSR1, &m_previous, nullptr);
    }

    // Runs `then` on another thread once the signals have come `count` times.
    void after(int count, std::function<void()> then) {
        // Captures `count` and `then` by value, not `this`. The thread must be joined through
        // join() before the object goes, since destroying a joinable std::thread terminates. A
        // second call before join() would do the same.
        m_after = std::thread([count, then = std::move(then)] {
            while (g_interruptions < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The sender is still running here, so the call that `then` releases may be
            // interrupted again afterwards and must keep retrying.
            then();
        });
    }
    void join() {
        if (m_after.joinable()) m_after.join();
    }

private:
    pthread_t m_target;
    // The action SIGUSR1 had before; the destructor puts it back.
    struct sigaction m_previous {};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::thread m_after;
};

// A child that ends as `body` says, after reading to the end of the pipe
// `gate` when one is given: it lives until the test closes the writing end.
pid_t fork_child(void (*body)(), const int* gate = nullptr) {
    // In the child, body() runs and then _exit(0) covers a body that returns. _exit skips the
    // atexit handlers and stream flushing the child inherited from the test process.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child closes its own copy of the write end first, so the parent's copy is the only
        // writer. read then returns 0 exactly when the parent closes gate[1]. EINTR is retried;
        // other failures also fall through to body().
        if (gate) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
        }
        body();
        ::_exit(0);
    }
    // The child's id in the parent, or -1 when fork fails; callers assert it is positive.
    return pid;
}

TEST(PosixTest, ReapGivesEachChildsEndOnce) {
    struct Case {
        const char* what;
        void (*body)();
        bool exited;
        int code;  // the exit code, or the signal that ended the child
    };
    // raise(SIGKILL) ends the child by signal, so WIFEXITED is false and WTERMSIG gives SIGKILL.
    // The two _exit cases give WEXITSTATUS 3 and 0.
    const Case cases[] = {
        {"an exit with a code", [] { ::_exit(3); }, true, 3},
        {"an exit without one", [] { ::_exit(0); }, true, 0},
        {"a signal", [] { ::raise(SIGKILL); }, false, SIGKILL},
    };
    for (const auto& c : cases) {
        pid_t pid = fork_child(c.body);
        ASSERT_GT(pid, 0) << c.what;
        int status = -1;
        // A blocking reap waits for the end and answers the child's id with `status` filled as
        // waitpid fills it.
        ASSERT_EQ(reap(pid, &status), pid) << c.what;
        EXPECT_EQ(static_cast<bool>(WIFEXITED(status)), c.exited) << c.what;
        EXPECT_EQ(c.exited ? WEXITSTATUS(status) : WTERMSIG(status), c.code) << c.what;
        // Once reaped the id is no longer a child of ours.
        errno = 0;
        // After a successful reap the zombie is gone, so a second reap fails with ECHILD instead
        // of blocking or answering again.
        EXPECT_EQ(reap(pid, &status), -1) << c.what;
        EXPECT_EQ(errno, ECHILD) << c.what;
    }
}

TEST(PosixTest, ReapWithoutBlockingLeavesARunningChild) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t pid = fork_child([] { ::_exit(7); }, gate);
    ASSERT_GT(pid, 0);
    ::close(gate[0]);
    // The child is still blocked reading the gate because the parent holds gate[1] open. WNOHANG
    // makes reap answer 0 at once, and a null status pointer is accepted. Closing gate[1] next
    // releases the child to exit with 7.
    EXPECT_EQ(reap(pid, nullptr, WNOHANG), 0);
    ::close(gate[1]);
    int status = -1;
    ASSERT_EQ(reap(pid, &status), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(PosixTest, WaitingForTheEndLeavesTheChildToReap) {
    pid_t pid = fork_child([] { ::_exit(5); });
    ASSERT_GT(pid, 0);
    siginfo_t info {};
    ASSERT_EQ(wait_exited(pid, info), 0);
    EXPECT_EQ(info.si_pid, pid);
    EXPECT_EQ(info.si_code, CLD_EXITED);
    EXPECT_EQ(info.si_status, 5);
    int status = -1;
    ASSERT_EQ(reap(pid, &status), pid);
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST(PosixTest, WaitsGoOnThroughSignals) {
    // The child lives until signals have interrupted the waits a few times.
    for (bool reaping : {true, false}) {
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t pid = fork_child([] { ::_exit(9); }, gate);
        ASSERT_GT(pid, 0);
        ::close(gate[0]);
        int status = -1;
        siginfo_t info {};
        {
            Interrupter interrupter;
            // The gate closes only after five interruptions, so whichever wait runs below is
            // blocked and interrupted at least five times before the child can exit. The fd is
            // captured by value because the lambda runs on another thread.
            interrupter.after(5, [fd = gate[1]] { ::close(fd); });
            if (reaping) {
                EXPECT_EQ(reap(pid, &status), pid);
            } else {
                EXPECT_EQ(wait_exited(pid, info), 0);
            }
            // Joined inside the block so the `after` thread is finished before the Interrupter's
            // destructor runs.
            interrupter.join();
        }
        EXPECT_GE(g_interruptions.load(), 5);
        // wait_exited leaves the zombie, so this branch reaps it too. That both frees the child
        // and fills `status` for the common check below.
        if (!reaping) {
            EXPECT_EQ(info.si_status, 9);
            ASSERT_EQ(reap(pid, &status), pid);
        }
        EXPECT_EQ(WEXITSTATUS(status), 9) << (reaping ? "reap" : "wait_exited");
    }
}

// Reads until end of file (0) or the first failure other than EINTR, and answers what it got so
// far.
std::string read_to_end(int fd) {
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

TEST(PosixTest, WriteAllWritesEverythingOrSaysWhyNot) {
    ::signal(SIGPIPE, SIG_IGN);
    // One MiB is more than a default Linux pipe buffer (64 KiB), so without a reader this write
    // cannot finish.
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* what;
        std::string data;
        bool reader;     // a thread reads the pipe to its end
        bool nonblock;   // the writing end does not block
        bool closed;     // the reading end is closed before the write
        int error;
    };
    const Case cases[] = {
        {"a short text", "hello", true, false, false, 0},
        {"nothing", "", true, false, false, 0},
        {"more than the pipe holds", big, true, false, false, 0},
        {"a full pipe that does not block", big, false, true, false, EAGAIN},
        {"a pipe nobody reads any more", "hello", false, false, true, EPIPE},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0) << c.what;
        // Only the writing end is made non-blocking. A full pipe then makes write fail with EAGAIN
        // instead of waiting.
        if (c.nonblock) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        if (c.closed) ::close(fds[0]);
        std::string got;
        std::thread reader;
        // `got` is written only by the reader thread and read only after the join, so no lock is
        // needed.
        if (c.reader) reader = std::thread([&] { got = read_to_end(fds[0]); });
        WriteOutcome outcome = write_all(fds[1], c.data);
        ::close(fds[1]);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(outcome.error, c.error) << c.what;
        if (c.reader) {
            EXPECT_EQ(outcome.written, c.data.size()) << c.what;
            EXPECT_EQ(got, c.data) << c.what;
        } else if (c.nonblock) {
            // What the pipe holds was written and counted; the rest was not.
            EXPECT_GT(outcome.written, 0u) << c.what;
            // Of the 1 MiB, only what fit in the pipe went in. write_all still reports those bytes
            // along with EAGAIN.
            EXPECT_LT(outcome.written, c.data.size()) << c.what;
            // The write end is already closed, so this drain reaches end of file. The pipe holds
            // exactly the bytes write_all counted.
            EXPECT_EQ(read_to_end(fds[0]).size(), outcome.written) << c.what;
        } else {
            // With the reading end closed, the first write already fails with EPIPE, so nothing is
            // counted.
            EXPECT_EQ(outcome.written, 0u) << c.what;
        }
        if (!c.closed) ::close(fds[0]);
    }
    // An invalid descriptor fails with EBADF on the first write and counts nothing.
    WriteOutcome bad = write_all(-1, "x");
    EXPECT_EQ(bad.error, EBADF);
    EXPECT_EQ(bad.written, 0u);
}

TEST(PosixTest, WriteAllGoesOnThroughSignals) {
    const std::string big(4 << 20, 'y');
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    WriteOutcome outcome;
    {
        Interrupter interrupter;
        // Nothing reads until the blocked write has been interrupted a few times.
        interrupter.after(5, [&] { got = read_to_end(fds[0]); });
        outcome = write_all(fds[1], big);
        ::close(fds[1]);
        interrupter.join();
    }
    ::close(fds[0]);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.written, big.size());
    EXPECT_EQ(got.size(), big.size());
}

TEST(PosixTest, ReadAllReadsToTheEndOrTheLimitOrSaysWhyNot) {
    const std::string big(1 << 20, 'z');
    struct Case {
        const char* what;
        std::string data;
        size_t limit;
        bool nonblock;  // the reading end does not block and the writer stays open
        std::string want;
        int error;
    };
    const Case cases[] = {
        {"a short text", "hello", SIZE_MAX, false, "hello", 0},
        {"nothing", "", SIZE_MAX, false, "", 0},
        {"more than the pipe holds", big, SIZE_MAX, false, big, 0},
        {"up to a limit within the text", "0123456789", 4, false, "0123", 0},
        {"a limit past the text", "0123456789", 11, false, "0123456789", 0},
        {"a limit of nothing", "0123456789", 0, false, "", 0},
        {"a pipe that does not block and has no end yet", "part", SIZE_MAX, true, "part", EAGAIN},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0) << c.what;
        if (c.nonblock) ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        // In blocking cases the writer closes its end after writing, so read_all meets end of
        // file. In the non-blocking case it leaves it open, so after draining "part" read_all gets
        // EAGAIN.
        std::thread writer([&] {
            write_all(fds[1], c.data);
            if (!c.nonblock) ::close(fds[1]);
        });
        // Joined before reading in the non-blocking case, so "part" is already in the pipe when
        // read_all starts.
        if (c.nonblock) writer.join();
        // The prefix shows read_all appends to the string it is given and keeps what was there,
        // including when it fails.
        std::string got = "kept:";
        int error = read_all(fds[0], got, c.limit);
        if (writer.joinable()) writer.join();
        if (c.nonblock) ::close(fds[1]);
        ::close(fds[0]);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(got, "kept:" + c.want) << c.what;
    }
    std::string none;
    // A failing read leaves the string as it was.
    EXPECT_EQ(read_all(-1, none), EBADF);
    EXPECT_EQ(none, "");
}

TEST(PosixTest, ReadsGoOnThroughSignals) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    char first = 0;
    ssize_t n = 0;
    int error = -1;
    {
        Interrupter interrupter;
        // Nothing is written until the blocked read has been interrupted a few times.
        interrupter.after(5, [&] {
            write_all(fds[1], "abc");
            ::close(fds[1]);
        });
        // Blocked until the write after five interruptions. read_some must retry EINTR and then
        // answers after one byte, leaving "bc" for read_all to take to end of file.
        n = read_some(fds[0], &first, 1);
        error = read_all(fds[0], got);
        interrupter.join();
    }
    ::close(fds[0]);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, "bc");
}

// The cases run in order on one file, each seeing the last one's result. Writing "XYZ" at 8 over
// "012ab56789" replaces "89" and adds a byte: "012ab567XYZ". Empty data changes nothing.
TEST(PosixTest, WriteAllAtAnOffsetLeavesTheDescriptorsOwn) {
    testing::TempDir dir;
    auto path = dir.write("f.txt", "0123456789");
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    struct Case {
        std::string data;
        off_t at;
        const char* after;
    };
    const Case cases[] = {
        {"ab", 3, "012ab56789"},
        {"", 0, "012ab56789"},
        {"XYZ", 8, "012ab567XYZ"},
        {"!", 0, "!12ab567XYZ"},
    };
    for (const auto& c : cases) {
        WriteOutcome outcome = write_all(fd, c.data, c.at);
        EXPECT_EQ(outcome.error, 0) << c.after;
        EXPECT_EQ(outcome.written, c.data.size()) << c.after;
        EXPECT_EQ(testing::read_file(path), c.after);
        // The descriptor's own position, set to 2 above, never moves: writes at an offset do not
        // use or advance it.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2) << c.after;
    }
    ::close(fd);
}

// A random source that answers each call as the script says; its last step
// repeats once the script has run out.
struct Step {
    // A negative result means the call fails with `error` in errno.
    ssize_t result;  // > 0: that many bytes (0xAB each), at most what is asked
    int error = 0;
};
// Globals because the source is passed as a plain function pointer, which cannot capture a script.
std::vector<Step> g_script;
size_t g_calls = 0;

ssize_t scripted_source(void* buffer, size_t length, unsigned) {
    // The index is clamped so the last step repeats for every later call. A script must therefore
    // not be empty.
    const Step& step = g_script[std::min(g_calls, g_script.size() - 1)];
    ++g_calls;
    if (step.result < 0) {
        errno = step.error;
        return -1;
    }
    // Never more than asked: a step of 16 on a request for 11 gives 11.
    size_t n = std::min(static_cast<size_t>(step.result), length);
    std::memset(buffer, 0xAB, n);
    return static_cast<ssize_t>(n);
}

// Only consecutive fruitless calls count toward kRandomAttempts; any byte resets the count. In
// "only fruitless calls in a row count", kRandomAttempts-1 EINTRs, one byte, kRandomAttempts-1
// EINTRs and 15 bytes fill the 16 in 2*kRandomAttempts calls. Any other errno ends at once with
// its strerror text.
TEST(PosixTest, RandomBytesRetryABoundedNumberOfTimes) {
    const Step interrupted{-1, EINTR};
    auto repeat = [](Step step, int times) { return std::vector<Step>(static_cast<size_t>(times), step); };
    auto joined = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<Step> script;
        const char* error;  // nullptr: the buffer is filled
        // How many times the source was called, checked to pin down where retrying stops.
        size_t calls;
    };
    const Case cases[] = {
        {"one call fills it", {{16}}, nullptr, 1},
        {"short reads add up", {{5}, {5}, {6}}, nullptr, 3},
        {"interrupted calls are tried again", joined({repeat(interrupted, 3), {{16}}}), nullptr, 4},
        {"only fruitless calls in a row count",
         joined({repeat(interrupted, kRandomAttempts - 1), {{1}}, repeat(interrupted, kRandomAttempts - 1), {{15}}}),
         nullptr, 2 * kRandomAttempts},
        {"interrupted for ever", {interrupted}, "Interrupted system call", kRandomAttempts},
        {"nothing for ever", {{0}}, "the random source gives no bytes", kRandomAttempts},
        {"given nothing after some bytes", {{4}, {0}}, "the random source gives no bytes", 1 + kRandomAttempts},
        {"any other failure ends at once", {{-1, ENOSYS}}, "Function not implemented", 1},
        {"a failure after some bytes", {{8}, {-1, EFAULT}}, "Bad address", 2},
    };
    for (const auto& c : cases) {
        g_script = c.script;
        g_calls = 0;
        unsigned char bytes[16] = {};
        // No value means the buffer was filled; otherwise the text says why not.
        auto error = random_bytes(bytes, scripted_source);
        EXPECT_EQ(g_calls, c.calls) << c.what;
        if (c.error) {
            ASSERT_TRUE(error.has_value()) << c.what;
            EXPECT_EQ(*error, c.error) << c.what;
        } else {
            EXPECT_FALSE(error.has_value()) << c.what << ": " << error.value_or("");
            EXPECT_TRUE(std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0xAB; }))
                << c.what;
        }
    }
}

TEST(PosixTest, RandomHexIsLowerCaseDigitsOfFreshBytes) {
    // Two hex digits per byte, so 0 bytes give an empty string and 300 give 600 characters.
    for (size_t count : {0u, 1u, 16u, 300u}) {
        std::string hex = random_hex(count);
        EXPECT_EQ(hex.size(), 2 * count);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
    // Sixteen bytes drawn twice are never the same.
    EXPECT_NE(random_hex(16), random_hex(16));
    unsigned char bytes[32] = {};
    EXPECT_FALSE(random_bytes(bytes).has_value());
    // With the real source, all 32 bytes being zero has a chance of 2^-256. This fails only if
    // nothing was written into the buffer.
    EXPECT_FALSE(std::all_of(std::begin(bytes), std::end(bytes), [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace vantel
