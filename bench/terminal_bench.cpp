// Terminal throughput and keystroke echo through the headless harness.
//
// Throughput: the shell `cat`s a file; the figure is the file's size over the
// time from the spawn request to the last "pty://data" event the harness
// wrote; like the page, the benchmark acknowledges each event's text as it
// reads it, or the terminal would stop at its window. Echo: one character written with pty_write, timed until the event
// that carries its echo arrives; median and 99th percentile.
//
//   terminal_bench           100 MB and 1000 keystrokes (by hand)
//   terminal_bench --quick   8 MB and 200 keystrokes (CI)
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/reply.hpp"
#include "harness/headless.hpp"
#include "pty/data_pump.hpp"
#include "pty/shell_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the harness's output lines and keeps what the benchmark waits on.
class OutputWatch {
public:
    // `on_data` hears the length of each event's text as the page counts it.
    OutputWatch(int fd, std::function<void(size_t)> on_data)
        : m_fd(fd), m_on_data(std::move(on_data)), m_thread([this] { run(); }) {}
    ~OutputWatch() { m_thread.join(); }

    // Waits until the data seen after `from` (an event count) contains `text`;
    // answers the time of the event that completed it.
    Clock::time_point wait_for(const std::string& text, size_t from) {
        std::unique_lock lock(m_mutex);
        Clock::time_point at;
        bool seen = m_cv.wait_for(lock, std::chrono::seconds(120), [&] {
            for (size_t i = std::max(from, m_scanned_from); i < m_events.size(); ++i) {
                m_window += m_events[i].text;
                if (m_window.find(text) != std::string::npos) {
                    at = m_events[i].at;
                    m_window.clear();
                    m_scanned_from = i + 1;
                    return true;
                }
                if (m_window.size() > 64) m_window.erase(0, m_window.size() - 64);
            }
            m_scanned_from = m_events.size();
            return m_closed;
        });
        if (!seen || at == Clock::time_point()) {
            std::fprintf(stderr, "terminal_bench: no output \"%s\" from the terminal\n", text.c_str());
            std::_Exit(1);
        }
        return at;
    }

    size_t events() {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    size_t data_bytes() {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    // Forgets what has been scanned so that a new wait starts at `from`.
    void restart_scan(size_t from) {
        std::lock_guard lock(m_mutex);
        m_window.clear();
        m_scanned_from = from;
    }

private:
    struct DataEvent {
        Clock::time_point at;
        std::string text;  // the payload as written (JSON escapes kept); long ones cut
    };

    void run() {
        static const std::string prefix = "{\"event\":\"pty://data\",\"payload\":\"";
        std::vector<char> buffer(1 << 16);
        std::string pending;
        for (;;) {
            ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            auto now = Clock::now();
            pending.append(buffer.data(), static_cast<size_t>(n));
            size_t start = 0;
            std::lock_guard lock(m_mutex);
            for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
                std::string_view line(pending.data() + start, nl - start);
                if (line.compare(0, prefix.size(), prefix) != 0) continue;
                std::string_view payload = line.substr(prefix.size(), line.size() - prefix.size() - 2);
                m_bytes += payload.size();
                m_on_data(vantel::page_length(
                    vantel::json::parse("\"" + std::string(payload) + "\"").get<std::string>()));
                // A long payload is kept only by its two ends, which is where
                // a marker split across events can lie.
                std::string text = payload.size() <= 256 ? std::string(payload)
                                                         : std::string(payload.substr(0, 64)) + "\x01" +
                                                               std::string(payload.substr(payload.size() - 64));
                if (payload.size() > 256 && payload.find("DONE-") != std::string_view::npos) text = payload;
                m_events.push_back({now, std::move(text)});
            }
            pending.erase(0, start);
            m_cv.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_cv.notify_all();
    }

    int m_fd;
    std::function<void(size_t)> m_on_data;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<DataEvent> m_events;
    size_t m_scanned_from = 0;
    std::string m_window;
    size_t m_bytes = 0;
    bool m_closed = false;
    std::thread m_thread;
};

// Requests go out from the main thread and, as acknowledgements, from the
// output's thread; once the requests are closed, acknowledgements are dropped.
std::mutex send_mutex;
bool requests_closed = false;

void close_requests(int fd) {
    std::lock_guard lock(send_mutex);
    requests_closed = true;
    ::close(fd);
}

void send(int fd, const std::string& line) {
    std::lock_guard lock(send_mutex);
    if (requests_closed) return;
    std::string text = line + "\n";
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) std::exit(1);
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string write_request(int id, const std::string& data) {
    std::string escaped;
    for (char c : data) {
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        if (c == 0x7f) {
            escaped += "\\u007f";
            continue;
        }
        escaped += c;
    }
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"pty_write\",\"args\":{\"data\":\"" + escaped + "\"}}";
}

// The same file through a bare terminal pair read 4096 bytes at a time, with
// no events: what the system's pseudo-terminal itself gives on this machine.
double bare_terminal_mb_per_s(const std::filesystem::path& file, size_t file_bytes) {
    auto started = Clock::now();
    auto opened = vantel::open_terminal_pair(50, 200);
    if (!std::holds_alternative<vantel::TerminalPair>(opened)) return 0;
    auto pair = std::get<vantel::TerminalPair>(opened);
    auto shell = vantel::start_shell({"/bin/cat", {file.string()}, std::nullopt}, pair.slave_path);
    ::close(pair.slave);
    if (!std::holds_alternative<std::shared_ptr<vantel::ShellProcess>>(shell)) return 0;
    std::vector<char> buffer(4096);
    while (::read(pair.master, buffer.data(), buffer.size()) > 0) {
    }
    auto ended = Clock::now();
    ::close(pair.master);
    std::get<std::shared_ptr<vantel::ShellProcess>>(shell)->wait_exit();
    return static_cast<double>(file_bytes) / 1e6 / std::chrono::duration<double>(ended - started).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const size_t file_bytes = quick ? (8u << 20) : 100'000'000u;
    const int keystrokes = quick ? 200 : 1000;

    char pattern[] = "/tmp/vantel-terminal-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);

    // Text lines of 80 characters, like a log.
    {
        std::string line;
        for (int i = 0; i < 79; ++i) line += static_cast<char>('a' + i % 26);
        line += '\n';
        std::string block;
        while (block.size() < (1u << 20)) block += line;
        std::ofstream out(dir / "payload.txt", std::ios::binary);
        for (size_t written = 0; written < file_bytes;) {
            size_t n = std::min(block.size(), file_bytes - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
        }
    }

    int in_pipe[2], out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) return 1;
    std::FILE* harness_out = ::fdopen(out_pipe[1], "w");
    int ack_id = 1'000'000;
    OutputWatch watch(out_pipe[0], [&](size_t units) {
        send(in_pipe[1], "{\"id\":" + std::to_string(ack_id++) + ",\"cmd\":\"pty_ack\",\"args\":{\"count\":" +
                             std::to_string(units) + "}}");
    });
    std::thread harness([&] {
        __gnu_cxx::stdio_filebuf<char> buffer(in_pipe[0], std::ios::in);
        std::istream requests(&buffer);
        vantel::run_harness(requests, harness_out);
        std::fclose(harness_out);
    });

    auto spawned_at = Clock::now();
    send(in_pipe[1], R"({"id":1,"cmd":"pty_spawn","args":{"rows":50,"cols":200,"cwd":null}})");
    send(in_pipe[1], write_request(2, "cat '" + (dir / "payload.txt").string() + "'; printf '%s\\n' 'D''ONE-cat'\n"));
    auto last_data_at = watch.wait_for("DONE-cat", 0);
    double seconds = std::chrono::duration<double>(last_data_at - spawned_at).count();
    size_t received = watch.data_bytes();

    // Echo: a character, its echo; then an erase, so the line stays short.
    std::vector<double> echo_ms;
    int id = 3;
    for (int i = 0; i < keystrokes; ++i) {
        size_t from = watch.events();
        watch.restart_scan(from);
        auto sent_at = Clock::now();
        send(in_pipe[1], write_request(id++, "x"));
        auto echoed_at = watch.wait_for("x", from);
        echo_ms.push_back(std::chrono::duration<double, std::milli>(echoed_at - sent_at).count());
        from = watch.events();
        watch.restart_scan(from);
        send(in_pipe[1], write_request(id++, "\x7f"));
        watch.wait_for("\\b \\b", from);
    }

    close_requests(in_pipe[1]);
    harness.join();
    double bare = bare_terminal_mb_per_s(dir / "payload.txt", file_bytes);
    std::filesystem::remove_all(dir);

    std::printf("terminal throughput: %.1f MB in %.3f s = %.1f MB/s (%.1f MB of event payload)\n",
                static_cast<double>(file_bytes) / 1e6, seconds, static_cast<double>(file_bytes) / 1e6 / seconds,
                static_cast<double>(received) / 1e6);
    std::printf("bare terminal pair, same file, no events: %.1f MB/s\n", bare);
    std::printf("keystroke echo over %d keystrokes: median %.3f ms, p99 %.3f ms\n", keystrokes,
                percentile(echo_ms, 0.5), percentile(echo_ms, 0.99));
    return 0;
}
