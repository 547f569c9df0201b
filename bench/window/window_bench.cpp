// The real window under Xvfb: time from start to the page's first render, the
// bridge's round trip for sequential and concurrent calls, events per second
// pushed to the page (none may be lost), and memory at idle over the program
// and its web processes. Run with --quick in CI.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/shell_handle.hpp"
#include "shell/gtk_shell.hpp"

using namespace vantel;

namespace {

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sums a field of smaps_rollup ("Pss:", "Rss:") over a process and its descendants, in kB.
std::map<std::string, long> memory_of_tree(pid_t root) {
    std::map<pid_t, pid_t> parent;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            auto close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 2));
            char state;
            pid_t ppid;
            rest >> state >> ppid;
            parent[pid] = ppid;
        }
        closedir(proc);
    }
    std::set<pid_t> tree = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parent)
            if (tree.count(ppid) && !tree.count(pid)) grew = tree.insert(pid).second;
    }
    std::map<std::string, long> sums;
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            std::istringstream fields(line);
            std::string key;
            long kb = 0;
            fields >> key >> kb;
            if (key == "Pss:" || key == "Rss:") sums[key] += kb;
        }
    }
    sums["processes"] = static_cast<long>(tree.size());
    return sums;
}

const char* kPageScript = R"js((function () {
  if (window.top !== window.self || !window.__VANTEL_IPC__) return;
  var ipc = window.__VANTEL_IPC__;
  var sequential = @SEQ@, concurrent = @CONC@, events = @EVENTS@;
  function frame() { return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); }); }
  function loaded() {
    return new Promise(function (r) {
      if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", r, { once: true }); else r();
    });
  }
  loaded().then(frame).then(async function () {
    var firstRender = performance.timeOrigin + performance.now();
    var times = [];
    var s0 = performance.now();
    for (var i = 0; i < sequential; i++) {
      var s = performance.now();
      await ipc.invoke("bench_noop");
      times.push(performance.now() - s);
    }
    var seqTotal = performance.now() - s0;
    times.sort(function (a, b) { return a - b; });
    var c0 = performance.now();
    var calls = [];
    for (var j = 0; j < concurrent; j++) calls.push(ipc.invoke("bench_noop"));
    await Promise.all(calls);
    var concurrentMs = performance.now() - c0;
    var got = 0, inOrder = true;
    var e0 = 0;
    var done = new Promise(function (resolve) {
      var stop = ipc.listen("bench://tick", function (n) {
        if (n !== got) inOrder = false;
        got++;
        if (got === events) { stop(); resolve(); }
      });
    });
    e0 = performance.now();
    await ipc.invoke("bench_emit", { count: events });
    await Promise.race([done, new Promise(function (r) { setTimeout(r, 30000); })]);
    var eventsMs = performance.now() - e0;
    await ipc.invoke("bench_report", { report: JSON.stringify({
      firstRender: firstRender,
      seqMean: seqTotal / sequential, seqMedian: times[Math.floor(times.length / 2)], seqP95: times[Math.floor(times.length * 0.95)],
      concurrentMs: concurrentMs, concurrent: concurrent,
      events: events, received: got, inOrder: inOrder, eventsMs: eventsMs
    }) });
  });
})();)js";

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const double started = epoch_ms();
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    int sequential = 1000, concurrent = 1000, events = quick ? 20000 : 200000;
    if (quick) sequential = concurrent = 300;

    ShellOptions options;
    options.extra_script = replace_all(replace_all(replace_all(kPageScript, "@SEQ@", std::to_string(sequential)),
                                                   "@CONC@", std::to_string(concurrent)),
                                       "@EVENTS@", std::to_string(events));
    SyncHandler noop = [](CommandEnv&, const Args&) { return Reply::null(); };
    AsyncHandler emit = [](CommandEnv env, Args args, Answer answer) {
        std::int64_t count = args.opt_i64("count").value_or(0);
        for (std::int64_t i = 0; i < count; ++i) env.shell.emit("bench://tick", json(i));
        answer(Reply::null());
    };
    SyncHandler report = [started](CommandEnv&, const Args& args) {
        json r = json::parse(args.text("report"));
        std::printf("window: first render %.0f ms after start\n", r["firstRender"].get<double>() - started);
        // The page's clock ticks in whole milliseconds, so the mean over the
        // run is the precise figure; median and p95 show the spread.
        std::printf("window: sequential round trip mean %.3f ms (median %.0f ms, p95 %.0f ms; page clock in whole ms)\n",
                    r["seqMean"].get<double>(), r["seqMedian"].get<double>(), r["seqP95"].get<double>());
        std::printf("window: %d concurrent calls in %.1f ms\n", r["concurrent"].get<int>(),
                    r["concurrentMs"].get<double>());
        double secs = r["eventsMs"].get<double>() / 1000.0;
        std::printf("window: %lld of %lld events received%s, %.0f events/s\n", r["received"].get<long long>(),
                    r["events"].get<long long>(), r["inOrder"].get<bool>() ? " in order" : " OUT OF ORDER",
                    r["received"].get<double>() / secs);
        std::fflush(stdout);
        bool complete = r["received"] == r["events"] && r["inOrder"].get<bool>();
        // Idle memory once the page has settled.
        std::thread([complete] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            auto mem = memory_of_tree(getpid());
            std::printf("window: idle memory %.1f MB PSS, %.1f MB RSS over %ld processes\n", mem["Pss:"] / 1024.0,
                        mem["Rss:"] / 1024.0, mem["processes"]);
            std::fflush(stdout);
            std::_Exit(complete ? 0 : 1);
        }).detach();
        return Reply::null();
    };
    options.extra_commands = {
        {"bench_noop", {}, Lane::Apps, noop},
        {"bench_emit", {{"count", ArgKind::OptI64}}, Lane::None, emit},
        {"bench_report", {{"report", ArgKind::Text}}, Lane::Apps, report},
    };
    // A page that never reports fails the benchmark instead of hanging it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(90));
        std::fputs("window: the page did not report within 90 s\n", stderr);
        std::_Exit(1);
    }).detach();
    return run(std::move(options));
}
