// Throughput and latency of the engine output translator through the headless
// harness: a fake engine writes token records as fast as it can, each carrying
// the monotonic time it was written, and the harness's event lines are read
// back as they are pushed.
//
//   engine_bench           100,000 records
//   engine_bench --quick   10,000 records (CI)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/headless.hpp"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// One os.write per record, so each line leaves the engine at the time it names.
constexpr const char* kEngine = R"PY(
import os, sys, time
count = int(sys.argv[1])
sys.stdin.read()
os.write(1, b'{"type":"ready","model":"bench"}\n')
for _ in range(count):
    os.write(1, b'{"type":"token","delta":"%d"}\n' % time.monotonic_ns())
os.write(1, b'{"type":"done","tokens":%d,"elapsed_ms":1000,"ttft_ms":5}\n' % count)
)PY";

std::int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Receives the harness's output; each call is one flushed line.
struct Pushes {
    std::vector<double> latencies_ms;
    std::int64_t first_event = 0;
    std::int64_t last_event = 0;
    size_t events = 0;
    size_t engine_bytes = 0;
    std::string partial;

    static ssize_t write(void* cookie, const char* data, size_t size) {
        std::int64_t now = monotonic_ns();
        auto* self = static_cast<Pushes*>(cookie);
        self->partial.append(data, size);
        size_t nl;
        while ((nl = self->partial.find('\n')) != std::string::npos) {
            self->line(std::string_view(self->partial).substr(0, nl), now);
            self->partial.erase(0, nl + 1);
        }
        return static_cast<ssize_t>(size);
    }

    void line(std::string_view text, std::int64_t now) {
        if (text.rfind("{\"event\"", 0) != 0) return;
        if (first_event == 0) first_event = now;
        last_event = now;
        ++events;
        constexpr std::string_view marker = "\"text_chunk\":\"";
        auto at = text.find(marker);
        if (at == std::string_view::npos) return;
        const char* digits = text.data() + at + marker.size();
        char* end = nullptr;
        std::int64_t written = std::strtoll(digits, &end, 10);
        // The record as the engine wrote it: 28 bytes around the digits.
        engine_bytes += 28 + static_cast<size_t>(end - digits);
        latencies_ms.push_back(static_cast<double>(now - written) / 1e6);
    }
};

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int records = quick ? 10000 : 100000;
    if (::access(kPython, X_OK) != 0) {
        std::printf("engine_bench: skipped, no %s for the fake engine\n", kPython);
        return 0;
    }

    char pattern[] = "/tmp/engine-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path dir = pattern;
    const auto engine = dir / "ostrel";
    std::ofstream(dir / "engine.py") << kEngine;
    std::ofstream(engine) << "#!/bin/sh\nexec " << kPython << " \"$(dirname \"$0\")/engine.py\" " << records << "\n";
    ::chmod(engine.c_str(), 0755);
    ::setenv("OSTREL_BIN", engine.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    // The harness writes each answer and event line with one flush; a stream
    // of our own sees each push at the moment it is made.
    Pushes pushes;
    pushes.latencies_ms.reserve(records);
    cookie_io_functions_t io = {nullptr, &Pushes::write, nullptr, nullptr};
    std::FILE* harness_out = ::fopencookie(&pushes, "w", io);

    std::istringstream requests(R"({"id":1,"cmd":"ostrel_chat","args":{"messages":[["user","go"]]}})" "\n");
    int status = vantel::run_harness(requests, harness_out);
    std::fclose(harness_out);
    std::filesystem::remove_all(dir);
    if (status != 0 || pushes.latencies_ms.size() != static_cast<size_t>(records)) {
        std::printf("engine_bench: failed (harness status %d, %zu of %d records seen)\n", status,
                    pushes.latencies_ms.size(), records);
        return 1;
    }

    auto& latencies_ms = pushes.latencies_ms;
    double seconds = static_cast<double>(pushes.last_event - pushes.first_event) / 1e9;
    std::sort(latencies_ms.begin(), latencies_ms.end());
    std::printf("engine_bench%s: %d token records, %zu events in %.3f s\n", quick ? " (quick)" : "", records,
                pushes.events, seconds);
    std::printf("  throughput: %.0f records/s, %.2f MB/s of token records\n", records / seconds,
                static_cast<double>(pushes.engine_bytes) / seconds / 1e6);
    std::printf("  latency line written -> event pushed: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                percentile(latencies_ms, 0.5), percentile(latencies_ms, 0.99), latencies_ms.back());
    return 0;
}
