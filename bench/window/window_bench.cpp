// The real window under Xvfb. First, the program (its own executable, with an
// empty data folder) against a bare WebKitGTK window, both started as
// processes of their own, in turns: time from the spawn to the page's first
// render and memory at idle over each process tree, with the ratios. Then, in
// this process: time from start to the page's first render, the bridge's
// round trip for sequential and concurrent calls, events per second pushed to
// the page (none may be lost), and memory at idle over the program and its web
// processes. Each start also measures its tree's CPU over a minute of idle,
// and each start of the program then streams one slow run from a stand-in
// engine; last, the program's and its web process's private memory over 500
// runs sent through the composer, each reading after a forced collection of
// the page's heap. Run with --quick in CI; --detail adds each start's steps, the
// page's own timings, where the memory lies, and one more pair of starts with
// accelerated compositing off; --program PATH measures another build (or
// another window program, with --program-arg ARG for each argument);
// --only-cpu (the starts side by side) and --only-memory run a part;
// --only-start N compares first renders alone over N pairs of starts (5
// unless given), without the idle minute, the slow run or the memory runs;
// --idle-seconds N measures idle over N seconds instead; --runs N sends N runs
// instead of 500. The memory readings also give the page's JavaScript heap
// and the program's malloc figures and the count of the page's animations
// still alive; with --detail, what grew by class of the
// page's objects and by mapping of each process; with --release, a second
// reading once the web process has answered memory pressure (dropping its
// caches) and the program has trimmed its malloc, which tells what is kept
// from what is only not given back.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/renderer.hpp"
#include "base/shell_handle.hpp"
#include "shell/gtk_shell.hpp"

extern char** environ;

using namespace vantel;

namespace {

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A process and its descendants.
std::set<pid_t> process_tree(pid_t root) {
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
    return tree;
}

// Sums fields of smaps_rollup ("Pss:", "Rss:", "Anonymous:") over a process and
// its descendants, in kB.
std::map<std::string, long> memory_of_tree(pid_t root) {
    std::set<pid_t> tree = process_tree(root);
    std::map<std::string, long> sums;
    for (pid_t pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            std::istringstream fields(line);
            std::string key;
            long kb = 0;
            fields >> key >> kb;
            if (key == "Pss:" || key == "Rss:") sums[key] += kb;
            if (key == "Anonymous:") sums[key] += kb;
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

std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Walks what a process maps (its heap, anonymous memory, each file or shared
// buffer): `take` gets each mapping's size fields with the mapping's short
// name, whether it maps a file, the field's name and its kB.
template <class Take>
void walk_smaps(pid_t pid, Take take) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string current;
    bool file = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (!first.empty() && first.back() == ':') {
            long kb = 0;
            if (fields >> kb) take(current, file, first, kb);
        } else if (!first.empty() && first.find('-') != std::string::npos) {
            std::string perms, offset, dev, inode, name;
            fields >> perms >> offset >> dev >> inode;
            std::getline(fields, name);
            name.erase(0, name.find_first_not_of(' '));
            file = !name.empty() && name[0] == '/' && inode != "0";
            if (name.empty()) name = "[anonymous]";
            if (auto slash = name.rfind('/'); slash != std::string::npos && name[0] == '/') name = name.substr(slash + 1);
            current = name;
        }
    }
}

// Pss by what a process maps, largest first, in kB.
std::vector<std::pair<std::string, long>> pss_by_mapping(pid_t pid) {
    std::map<std::string, long> by_name;
    walk_smaps(pid, [&](const std::string& name, bool, const std::string& field, long kb) {
        if (field == "Pss:") by_name[name] += kb;
    });
    std::vector<std::pair<std::string, long>> out(by_name.begin(), by_name.end());
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.second > b.second; });
    return out;
}

// CPU time in clock ticks of one process, with the children it has already
// waited for (an engine run that came and went counts).
long long cpu_ticks_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    // After the name: state is field 1; utime, stime, cutime and cstime are 12 to 15.
    for (int i = 1; i <= 15 && rest >> field; ++i)
        if (i >= 12) ticks += std::atoll(field.c_str());
    return ticks;
}

// The same over a process and its descendants.
long long cpu_ticks_of_tree(pid_t root) {
    long long ticks = 0;
    for (pid_t pid : process_tree(root)) ticks += cpu_ticks_of(pid);
    return ticks;
}

// The same by process name.
std::map<std::string, long long> cpu_ticks_by_name(pid_t root) {
    std::map<std::string, long long> out;
    for (pid_t pid : process_tree(root)) {
        std::string name = text_of("/proc/" + std::to_string(pid) + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        out[name] += cpu_ticks_of(pid);
    }
    return out;
}

// Percent of one core that `ticks` make over `seconds`.
double core_percent(long long ticks, double seconds) {
    return seconds > 0 ? static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds * 100.0 : 0;
}

std::string comm_of(pid_t pid) {
    std::string name = text_of("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

// Private memory in MB, of the program's own process and of its web
// processes: pages that only the process maps, less the clean pages of the
// files it maps (its libraries' code and data as read), which count as private
// only while no other process on the machine maps the same file, so they come
// and go with whatever else runs. With those: `*_with_files_mb`.
struct PrivateMemory {
    double program_mb = 0, web_mb = 0;
    double program_with_files_mb = 0, web_with_files_mb = 0;
};

// Private kB of one process: without the files' clean pages, and with them.
std::pair<long, long> private_kb(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    long own = 0, all = 0;
    bool file = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "Private_Clean:" || first == "Private_Dirty:") {
            long kb = 0;
            fields >> kb;
            all += kb;
            if (first == "Private_Dirty:" || !file) own += kb;
        } else if (!first.empty() && first.back() != ':' && first.find('-') != std::string::npos) {
            std::string perms, offset, dev, inode, name;
            fields >> perms >> offset >> dev >> inode;
            std::getline(fields, name);
            name.erase(0, name.find_first_not_of(' '));
            file = !name.empty() && name[0] == '/' && inode != "0";
        }
    }
    return {own, all};
}

PrivateMemory private_memory(pid_t root) {
    PrivateMemory out;
    for (pid_t pid : process_tree(root)) {
        auto [own, all] = private_kb(pid);
        if (pid == root) {
            out.program_mb += own / 1024.0;
            out.program_with_files_mb += all / 1024.0;
        } else if (comm_of(pid).rfind("WebKitWebProces", 0) == 0) {
            out.web_mb += own / 1024.0;
            out.web_with_files_mb += all / 1024.0;
        }
    }
    return out;
}

// What one start does beyond the first render and the idle memory reading.
struct LaunchPlan {
    std::vector<std::string> env;
    // Arguments for the binary started.
    std::vector<std::string> args;
    // Writes stand-ins into the fresh home folder before the spawn.
    std::function<void(const std::filesystem::path& home)> prepare;
    // Seconds of idle over which the tree's CPU is measured (0: none).
    double idle_cpu_s = 0;
    // The page driver's orders (WINDOW_PROBE_DRIVE), empty for none; the
    // driver starts after the idle measurement and the start ends with its
    // step "ended".
    std::string drive;
    double drive_limit_s = 120;
    // How long the start stays up after its first render before the memory
    // reading (5 s unless given).
    double settle_ms = 0;
    // Each step and reading of the driver, with the program's pid.
    std::function<void(const std::string& kind, const std::string& name, double at, pid_t pid)> on_line;
};

// One start of a window program with the probe preloaded.
struct Launch {
    bool ok = false;
    std::string error;
    double first_render_ms = 0;  // from the spawn
    double pss_mb = 0, rss_mb = 0, anonymous_mb = 0;
    long processes = 0;
    double idle_cpu_percent = -1;
    std::string idle_cpu_parts;  // by process
    std::map<std::string, double> marks;  // from the spawn
    // The page's own steps, from the spawn (-1: not reached or not known).
    std::map<std::string, double> page;
    json render, idle;
    std::vector<std::string> detail;
};


Launch launch(const char* binary, bool detail, const LaunchPlan& plan) {
    Launch result;
    char root_template[] = "/tmp/window-bench-XXXXXX";
    if (!mkdtemp(root_template)) {
        result.error = std::string("mkdtemp: ") + std::strerror(errno);
        return result;
    }
    std::filesystem::path root = root_template;
    if (plan.prepare) plan.prepare(root);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (key == "HOME" || key == "XDG_DATA_HOME" || key == "XDG_CACHE_HOME" || key == "XDG_CONFIG_HOME" ||
            key == "LD_PRELOAD" || key == "WINDOW_PROBE_FD" || key == "WINDOW_PROBE_DRIVE" ||
            key == "WINDOW_PROBE_GO_FD")
            continue;
        env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + root.string());
    env_text.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env_text.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env_text.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env_text.push_back(std::string("LD_PRELOAD=") + WINDOW_PROBE);
    env_text.push_back("WINDOW_PROBE_FD=3");
    env_text.push_back("WINDOW_PROBE_GO_FD=4");
    if (!plan.drive.empty()) env_text.push_back("WINDOW_PROBE_DRIVE=" + plan.drive);
    for (auto& entry : plan.env) env_text.push_back(entry);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The probe's lines come back on fds; the word that starts the page
    // driver goes out on go.
    int fds[2], go[2];
    if (pipe2(fds, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    std::string log = (root / "stderr.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_adddup2(&actions, go[0], 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv = {const_cast<char*>(binary)};
    for (auto& arg : plan.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double spawned = epoch_ms();
    int rc = posix_spawn(&pid, binary, &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    close(go[0]);
    if (rc != 0) {
        close(fds[0]);
        close(go[1]);
        result.error = std::string("spawn ") + binary + ": " + std::strerror(rc);
        std::filesystem::remove_all(root);
        return result;
    }

    // Lines from the probe until the first render, then five seconds of idle.
    std::string pending;
    double idle_until = 0;
    bool open = true;
    std::set<std::string> steps;
    auto handle = [&](const std::string& line) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        std::string rest = line.size() > kind.size() ? line.substr(kind.size() + 1) : "";
        if (kind == "mark") {
            std::string name;
            double at = 0;
            fields >> name >> at;
            if (!result.marks.count(name)) result.marks[name] = at - spawned;
        } else if (kind == "render" && result.render.is_null()) {
            result.render = json::parse(rest, nullptr, false);
            if (result.render.is_object()) {
                result.first_render_ms = result.render["firstRender"].get<double>() - spawned;
                auto& r = result.render;
                // The page's times count from its navigation start.
                double origin = result.first_render_ms - r.value("sinceOrigin", 0.0);
                auto at = [&](const char* key) { return r.value(key, 0.0) > 0 ? origin + r[key].get<double>() : -1.0; };
                result.page = {{"navigation start", origin}, {"response end", at("responseEnd")},
                               {"DOM interactive", at("domInteractive")}, {"DOMContentLoaded", at("domContentLoaded")},
                               {"first content in the body", at("firstContent")}, {"first frame", at("firstFrame")},
                               {"first render", result.first_render_ms}};
                idle_until = epoch_ms() + (plan.settle_ms > 0 ? plan.settle_ms : 5000);
            }
        } else if (kind == "idle") {
            result.idle = json::parse(rest, nullptr, false);
        } else if (kind == "classes" || kind == "animations") {
            if (plan.on_line) plan.on_line(kind, rest, 0, pid);
        } else if (kind == "step" || kind == "reading" || kind == "released") {
            // The name, what a reading adds to it, and the time last.
            std::vector<std::string> words;
            for (std::string word; fields >> word;) words.push_back(word);
            double at = words.empty() ? 0 : std::atof(words.back().c_str());
            std::string name;
            for (size_t i = 0; i + 1 < words.size(); ++i) name += (i ? " " : "") + words[i];
            if (kind == "step") steps.insert(name);
            if (plan.on_line) plan.on_line(kind, name, at, pid);
        }
    };
    // Reads the probe's lines until `until` (epoch ms) or until `done` holds.
    auto pump = [&](double until, const std::function<bool()>& done) {
        while (open && !(done && done())) {
            double now = epoch_ms();
            if (now >= until) break;
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min(until - now, 1000.0)) + 1) <= 0) continue;
            char buffer[65536];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
            for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
                handle(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
        }
    };
    pump(spawned + 60000, [&] { return idle_until > 0; });
    if (idle_until > 0) pump(idle_until, nullptr);

    std::set<pid_t> tree = process_tree(pid);
    if (idle_until > 0 && open) {
        auto mem = memory_of_tree(pid);
        result.pss_mb = mem["Pss:"] / 1024.0;
        result.rss_mb = mem["Rss:"] / 1024.0;
        result.anonymous_mb = mem["Anonymous:"] / 1024.0;
        result.processes = mem["processes"];
        result.ok = true;
        if (detail) {
            for (pid_t member : tree) {
                auto rollup = text_of("/proc/" + std::to_string(member) + "/smaps_rollup");
                auto mappings = pss_by_mapping(member);
                long total = 0;
                for (auto& [name, kb] : mappings) total += kb;
                std::ostringstream line;
                line << comm_of(member) << " " << total / 1024 << " MB PSS:";
                for (size_t i = 0; i < mappings.size() && i < 8; ++i)
                    line << " " << mappings[i].first << " " << mappings[i].second / 1024 << "." << mappings[i].second % 1024 * 10 / 1024;
                result.detail.push_back(line.str());
            }
        }
        if (plan.idle_cpu_s > 0) {
            const double from = epoch_ms();
            const long long before = cpu_ticks_of_tree(pid);
            auto named_before = cpu_ticks_by_name(pid);
            pump(from + plan.idle_cpu_s * 1000, nullptr);
            const long long after = cpu_ticks_of_tree(pid);
            const double seconds = (epoch_ms() - from) / 1000.0;
            result.idle_cpu_percent = core_percent(after - before, seconds);
            for (auto& [name, ticks] : cpu_ticks_by_name(pid)) {
                char part[96];
                std::snprintf(part, sizeof part, "%s%s %.2f", result.idle_cpu_parts.empty() ? "" : ", ", name.c_str(),
                              core_percent(ticks - named_before[name], seconds));
                result.idle_cpu_parts += part;
            }
        }
        if (!plan.drive.empty() && open) {
            pump(epoch_ms() + 30000, [&] { return steps.count("ready") || steps.count("never-ready"); });
            if (!steps.count("ready")) {
                result.ok = false;
                result.error = "the page driver found no composer (or, for the memory runs, no collector)";
            } else {
                const char word = 'g';
                if (write(go[1], &word, 1) != 1) result.error = std::string("go: ") + std::strerror(errno);
                pump(epoch_ms() + plan.drive_limit_s * 1000, [&] {
                    return steps.count("ended") || std::any_of(steps.begin(), steps.end(), [](auto& s) { return s.rfind("stuck", 0) == 0; });
                });
                if (!steps.count("ended")) {
                    result.ok = false;
                    result.error = open ? "the page driver did not end its runs" : "the program ended during the driven runs";
                }
            }
        }
        if (!open) {
            result.ok = false;
            if (result.error.empty()) result.error = "the program ended";
        }
    } else {
        result.error = open ? "no first render within 60 s" : "the program ended before its first render";
    }

    // The program, then whatever of its tree is left.
    tree = process_tree(pid);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (pid_t member : tree) kill(member, SIGKILL);
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(go[1]);
    if (!result.ok) {
        std::string errors = text_of(root / "stderr.log");
        if (!errors.empty()) result.error += "; its error output:\n" + errors;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void write_script(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// The slow stand-in for the run: the engine program is missing, so the page
// falls back to the dry-run sidecar, which passes events through as they are
// and so can hold a tool card open: one reasoning delta a second for
// `reasoning_s` seconds, then a tool card running for `tool_s` seconds, then
// a short answer.
void write_slow_sidecar(const std::filesystem::path& home, int reasoning_s, int tool_s) {
    write_script(home / "Projects/ostrel-kestrane-draxelm-engine/.venv/bin/python", R"py(#!/usr/bin/python3
import json, struct, sys, time
seq = 0
def send(event):
    global seq
    seq += 1
    event["seq"] = seq
    body = json.dumps(event).encode("utf-8")
    sys.stdout.buffer.write(struct.pack(">I", len(body)) + body)
    sys.stdout.buffer.flush()
send({"type": "session.start", "session_id": "vantel", "variant": "stand-in", "hud_config": {}})
send({"type": "thinking.begin", "reasoning_id": "r-1"})
for i in range()py" + std::to_string(reasoning_s) + R"py():
    send({"type": "thinking.delta", "reasoning_id": "r-1", "text_chunk": "a slow thought, part %d; " % i})
    time.sleep(1)
send({"type": "thinking.end", "reasoning_id": "r-1"})
send({"type": "tool.invoke", "tool_id": "t-1", "name": "read_file", "args": {"path": "notes.txt"}})
time.sleep()py" + std::to_string(tool_s) + R"py()
send({"type": "tool.result", "tool_id": "t-1", "status": "ok", "result": "one\ntwo\nthree", "duration_ms": 10000})
send({"type": "answer.delta", "text_chunk": "The file has three lines."})
send({"type": "telemetry.tick", "tokens_per_sec": 12.5, "ttft_ms": 40, "cost_usd": 0, "variant": "stand-in"})
send({"type": "session.end", "session_id": "vantel", "summary": {"tokens": 6}})
)py");
}

// The quick stand-in for the memory runs: the engine program, answering each
// request at once with 20 reasoning deltas, a tool card and 200 answer deltas.
void write_quick_engine(const std::filesystem::path& file) {
    write_script(file, R"py(#!/usr/bin/python3
import json, sys
sys.stdin.readline()
out = [{"type": "ready", "model": "stand-in"}]
out += [{"type": "reasoning", "delta": "step %d of the thought; " % i} for i in range(20)]
out.append({"type": "tool", "name": "read_file", "args": {"path": "notes.txt"}, "result": "one\ntwo\nthree", "duration_ms": 12})
out += [{"type": "token", "delta": "word%d " % i} for i in range(200)]
out.append({"type": "done", "tokens": 200, "elapsed_ms": 300, "ttft_ms": 40})
sys.stdout.write("".join(json.dumps(line) + "\n" for line in out))
sys.stdout.flush()
)py");
}

std::string load_average() {
    std::string text = text_of("/proc/loadavg");
    std::istringstream fields(text);
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// --program-arg ARG, each: arguments for the program measured.
std::vector<std::string> g_program_args;

struct RunCpu {
    double reasoning = -1, tool = -1, whole = -1;
};

// The program against the bare window, `runs` times each, in turns, both with
// `extra_env` added to their environment. With `idle_s` above 0 each start
// also measures its tree's CPU over that many idle seconds, and each start of
// the program then streams one slow run (`reasoning_s` and `tool_s`).
// With `start_only` each start ends soon after its first render, and only the
// first renders are compared, step by step.
bool compare_with_bare(const char* program_binary, int runs, bool detail, const std::vector<std::string>& extra_env,
                       const char* heading, double idle_s, int reasoning_s, int tool_s, bool start_only = false) {
    std::printf("window: %s\n", heading);
    std::vector<Launch> bare, program;
    std::vector<RunCpu> run_cpu;
    for (int run = 1; run <= runs; ++run) {
        for (int which = 0; which < 2; ++which) {
            const char* label = which == 0 ? "bare" : "program";
            LaunchPlan plan;
            plan.env = extra_env;
            plan.idle_cpu_s = idle_s;
            if (start_only) plan.settle_ms = 2000;
            if (which == 1) plan.args = g_program_args;
            RunCpu cpu;
            std::map<std::string, std::pair<double, long long>> at;  // step: when, ticks
            if (which == 1 && idle_s > 0) {
                plan.env.push_back("OSTREL_BIN=/nonexistent/ostrel");
                plan.prepare = [&](const std::filesystem::path& home) { write_slow_sidecar(home, reasoning_s, tool_s); };
                plan.drive = R"({"mode":"run"})";
                plan.drive_limit_s = reasoning_s + tool_s + 60;
                plan.on_line = [&](const std::string& kind, const std::string& name, double when, pid_t pid) {
                    if (kind == "step") at[name] = {when, cpu_ticks_of_tree(pid)};
                };
            }
            Launch got = launch(which == 0 ? BARE_WINDOW : program_binary, detail, plan);
            if (!got.ok) {
                std::fprintf(stderr, "window: %s run %d failed: %s\n", label, run, got.error.c_str());
                return false;
            }
            if (start_only)
                std::printf("window: run %d %-7s first render %4.0f ms after spawn (DOMContentLoaded %.0f, first frame %.0f; load average %s)\n",
                            run, label, got.first_render_ms, got.page["DOMContentLoaded"], got.page["first frame"],
                            load_average().c_str());
            else
                std::printf("window: run %d %-7s first render %4.0f ms after spawn, idle %.1f MB PSS (%.1f MB anonymous, %.1f MB RSS, %ld processes)\n",
                            run, label, got.first_render_ms, got.pss_mb, got.anonymous_mb, got.rss_mb, got.processes);
            if (got.idle.is_object() && got.idle.contains("animations") && !got.idle["animations"].empty())
                std::printf("window: run %d %-7s animations running once settled: %s\n", run, label, got.idle["animations"].dump().c_str());
            if (got.idle_cpu_percent >= 0)
                std::printf("window: run %d %-7s idle CPU %.2f %% of one core over %.0f s (%s; page %s; load average %s)\n", run,
                            label, got.idle_cpu_percent, idle_s, got.idle_cpu_parts.c_str(),
                            got.idle.is_object() && got.idle.value("focused", false) ? "focused" : "not focused",
                            load_average().c_str());
            if (at.count("sent") && at.count("tool") && at.count("ended")) {
                auto phase = [&](const char* a, const char* b) {
                    return core_percent(at[b].second - at[a].second, (at[b].first - at[a].first) / 1000.0);
                };
                cpu = {phase("sent", "tool"), phase("tool", "ended"), phase("sent", "ended")};
                std::printf("window: run %d program streaming a slow run: %.2f %% of one core over %.0f s (reasoning %.2f %% over %.0f s, "
                            "tool card open %.2f %% over %.0f s; load average %s)\n",
                            run, cpu.whole, (at["ended"].first - at["sent"].first) / 1000.0, cpu.reasoning,
                            (at["tool"].first - at["sent"].first) / 1000.0, cpu.tool, (at["ended"].first - at["tool"].first) / 1000.0,
                            load_average().c_str());
                run_cpu.push_back(cpu);
            }
            if (detail) {
                std::string steps;
                std::vector<std::pair<double, std::string>> ordered;
                for (auto& [name, at] : got.marks) ordered.push_back({at, name});
                std::sort(ordered.begin(), ordered.end());
                for (auto& [at, name] : ordered) steps += " " + name + " " + std::to_string(static_cast<long>(at));
                std::printf("window:   steps (ms after spawn):%s\n", steps.c_str());
                auto& r = got.render;
                auto& page = got.page;
                std::printf("window:   page (ms after spawn): navigation start %.0f, response end %.0f, DOM interactive %.0f, "
                            "DOMContentLoaded %.0f, first content in the body %.0f, first frame %.0f, first render %.0f\n",
                            page["navigation start"], page["response end"], page["DOM interactive"], page["DOMContentLoaded"],
                            page["first content in the body"], page["first frame"], got.first_render_ms);
                for (auto& entry : r["paint"]) std::printf("window:   paint %s at %.0f ms after navigation start\n", entry["name"].get<std::string>().c_str(), entry["start"].get<double>());
                for (auto& entry : r["marks"]) std::printf("window:   page mark %s at %.0f ms\n", entry["name"].get<std::string>().c_str(), entry["start"].get<double>());
                for (auto& entry : r["measures"]) std::printf("window:   page measure %s %.0f ms from %.0f ms\n", entry["name"].get<std::string>().c_str(), entry["duration"].get<double>(), entry["start"].get<double>());
                for (auto& entry : r["resources"]) std::printf("window:   resource %s %.0f-%.0f ms\n", entry["name"].get<std::string>().c_str(), entry["start"].get<double>(), entry["end"].get<double>());
                // fontsReadyAt: when the fonts the first frames asked for were in, from the navigation start.
                if (got.idle.is_object()) std::printf("window:   idle page: %s\n", got.idle.dump().c_str());
                if (!start_only)
                    for (auto& line : got.detail) std::printf("window:   %s\n", line.c_str());
            }
            std::fflush(stdout);
            (which == 0 ? bare : program).push_back(std::move(got));
        }
    }
    auto figures = [](const std::vector<Launch>& runs, double Launch::*field) {
        std::vector<double> out;
        for (auto& run : runs) out.push_back(run.*field);
        return out;
    };
    auto bare_render = figures(bare, &Launch::first_render_ms), program_render = figures(program, &Launch::first_render_ms);
    auto bare_pss = figures(bare, &Launch::pss_mb), program_pss = figures(program, &Launch::pss_mb);
    auto bare_anonymous = figures(bare, &Launch::anonymous_mb), program_anonymous = figures(program, &Launch::anonymous_mb);
    std::printf("window: first render after spawn: bare min %.0f / median %.0f ms, program min %.0f / median %.0f ms\n",
                minimum(bare_render), median(bare_render), minimum(program_render), median(program_render));
    std::printf("window: first render program/bare: min %.2f / median %.2f (goal at most 1.15; load average %s)\n",
                minimum(program_render) / minimum(bare_render), median(program_render) / median(bare_render),
                load_average().c_str());
    if (detail || start_only) {
        // Each of the page's steps, median over the starts of each.
        std::string steps;
        for (const char* step : {"navigation start", "response end", "DOM interactive", "DOMContentLoaded",
                                 "first content in the body", "first frame", "first render"}) {
            std::vector<double> b, p;
            for (auto& run : bare) b.push_back(run.page.count(step) ? run.page.at(step) : -1);
            for (auto& run : program) p.push_back(run.page.count(step) ? run.page.at(step) : -1);
            char part[96];
            std::snprintf(part, sizeof part, "%s%s %.0f/%.0f", steps.empty() ? "" : ", ", step, median(p), median(b));
            steps += part;
        }
        std::printf("window: page steps, median ms after spawn, program/bare: %s\n", steps.c_str());
    }
    if (start_only) {
        std::fflush(stdout);
        return true;
    }
    std::printf("window: idle PSS: bare min %.1f / median %.1f MB, program min %.1f / median %.1f MB\n",
                minimum(bare_pss), median(bare_pss), minimum(program_pss), median(program_pss));
    std::printf("window: idle PSS program/bare: min %.2f / median %.2f; program - bare: min %+.1f / median %+.1f MB (goal at most +60 MB)\n",
                minimum(program_pss) / minimum(bare_pss), median(program_pss) / median(bare_pss),
                minimum(program_pss) - minimum(bare_pss), median(program_pss) - median(bare_pss));
    // Shared libraries count in PSS by how many processes on the machine map
    // them; anonymous memory is the processes' own whatever else runs.
    std::printf("window: idle anonymous memory: bare median %.1f MB, program median %.1f MB, program - bare %+.1f MB\n",
                median(bare_anonymous), median(program_anonymous), median(program_anonymous) - median(bare_anonymous));
    if (idle_s > 0) {
        auto bare_cpu = figures(bare, &Launch::idle_cpu_percent), program_cpu = figures(program, &Launch::idle_cpu_percent);
        std::printf("window: idle CPU over %.0f s, %% of one core for the whole process tree: bare median %.2f, program median %.2f "
                    "(goal at most 1)\n", idle_s, median(bare_cpu), median(program_cpu));
        if (run_cpu.size() == program.size()) {
            std::vector<double> whole, reasoning, tool;
            for (auto& r : run_cpu) whole.push_back(r.whole), reasoning.push_back(r.reasoning), tool.push_back(r.tool);
            std::printf("window: a slow run (one reasoning delta a second for %d s, then a tool card open %d s), %% of one core: "
                        "program median %.2f (reasoning %.2f, tool card %.2f) beside idle %.2f (goal at most 10)\n",
                        reasoning_s, tool_s, median(whole), median(reasoning), median(tool), median(program_cpu));
        }
        std::printf("window: load average %s\n", load_average().c_str());
    }
    std::fflush(stdout);
    return true;
}

// Private memory by what a process maps, as `pss_by_mapping` names it, in kB,
// as `private_memory` counts it (without the clean pages of files).
std::map<std::string, long> private_by_mapping(pid_t pid) {
    std::map<std::string, long> by_name;
    walk_smaps(pid, [&](const std::string& name, bool file, const std::string& field, long kb) {
        if (field == "Private_Dirty:" || (field == "Private_Clean:" && !file)) by_name[name] += kb;
    });
    return by_name;
}

pid_t web_process_of(pid_t root) {
    for (pid_t pid : process_tree(root))
        if (comm_of(pid).rfind("WebKitWebProces", 0) == 0) return pid;
    return 0;
}

// What grew most between two tallies (kB or counts), largest first.
std::string growth(const std::map<std::string, long>& before, const std::map<std::string, long>& after, size_t count,
                   double scale, const char* format) {
    std::vector<std::pair<long, std::string>> grown;
    std::set<std::string> names;
    for (auto& [name, value] : before) names.insert(name);
    for (auto& [name, value] : after) names.insert(name);
    for (auto& name : names) {
        auto was = before.count(name) ? before.at(name) : 0, now = after.count(name) ? after.at(name) : 0;
        if (now != was) grown.push_back({now - was, name});
    }
    std::sort(grown.begin(), grown.end(), [](auto& a, auto& b) { return std::labs(a.first) > std::labs(b.first); });
    std::string out;
    for (size_t i = 0; i < grown.size() && i < count; ++i) {
        char part[160];
        auto now = after.count(grown[i].second) ? after.at(grown[i].second) : 0;
        std::snprintf(part, sizeof part, format, grown[i].second.c_str(), grown[i].first * scale, now * scale);
        out += (i ? ", " : " ") + std::string(part);
    }
    return out;
}

// One reading of the memory runs.
struct MemoryPoint {
    int run = 0;
    PrivateMemory memory;
    // The page's JavaScript heap after the collection: its live bytes, its
    // capacity and what its objects hold outside it (MB), its live objects.
    double heap_mb = 0, capacity_mb = 0, extra_mb = 0;
    long objects = 0;
    // The program's malloc: handed out and kept free (MB).
    double malloc_used_mb = 0, malloc_free_mb = 0;
    // Of what is in use, SQLite's (its page caches, bounded by their size);
    // the number of malloc's arenas.
    double sqlite_mb = 0;
    int arenas = 0;
    std::map<std::string, long> classes, web_mappings, program_mappings;
    // The animations the page made that are still alive, and of them those
    // whose element is no longer in the page (or gone).
    long animations = 0, animations_off_page = 0;
    // With --release: the web process once it has answered memory pressure.
    double released_web_mb = 0, released_program_mb = 0;
};

// Memory over many runs sent through the composer of the real window, each
// reading after two full collections of the page's heap: the web process's
// and the program's private memory, the page's heap and the program's malloc.
// With `detail`, what grew between the reading after run `from_run` and the
// last: the page's objects by class, and each process's private memory by
// mapping.
bool memory_over_runs(const char* program_binary, int runs, const std::vector<int>& readings, int from_run, bool detail,
                      bool release) {
    std::printf("window: memory over %d runs through the composer (a stand-in engine: 20 reasoning deltas, a tool card, "
                "200 answer deltas), private memory after a forced collection of the page's heap\n", runs);
    std::fflush(stdout);
    LaunchPlan plan;
    json orders = {{"mode", "memory"}, {"runs", runs}, {"readings", readings}, {"track", detail}, {"release", release}};
    plan.drive = orders.dump();
    plan.drive_limit_s = 60 + runs * 6.0;
    std::vector<MemoryPoint> points;
    const double started = epoch_ms();
    plan.on_line = [&](const std::string& kind, const std::string& name, double, pid_t pid) {
        if (kind == "classes") {
            int run = 0;
            std::istringstream fields(name);
            fields >> run;
            std::string rest;
            std::getline(fields, rest);
            json counts = json::parse(rest, nullptr, false);
            if (!points.empty() && points.back().run == run && counts.is_object())
                for (auto& [cls, count] : counts.items())
                    if (count.is_number()) points.back().classes[cls] = count.get<long>();
            return;
        }
        if (kind == "animations") {
            // RUN, then the count of each kind: target, play state, where the
            // target is ("connected", "detached" or "gone"), keyframes, caller.
            int run = 0;
            std::istringstream fields(name);
            fields >> run;
            std::string rest;
            std::getline(fields, rest);
            json tally = json::parse(rest, nullptr, false);
            if (points.empty() || points.back().run != run || !tally.is_object()) return;
            auto& point = points.back();
            for (auto& [key, count] : tally.items()) {
                if (!count.is_number()) continue;
                std::istringstream words(key);
                std::string tag, state, where;
                words >> tag >> state >> where;
                point.animations += count.get<long>();
                if (where != "connected") point.animations_off_page += count.get<long>();
            }
            std::printf("window:   after run %d the page's animations alive: %ld, %ld of them on elements no longer in the page\n",
                        run, point.animations, point.animations_off_page);
            if (detail) std::printf("window:   animations alive: %s\n", rest.c_str());
            return;
        }
        if (kind == "released") {
            if (points.empty()) return;
            PrivateMemory now = private_memory(pid);
            points.back().released_web_mb = now.web_mb;
            points.back().released_program_mb = now.program_mb;
            std::printf("window:   once the web process has answered memory pressure and the program trimmed its malloc: "
                        "web process %.1f MB private, program %.1f MB private\n", now.web_mb, now.program_mb);
            return;
        }
        if (kind != "reading") return;
        MemoryPoint point;
        point.memory = private_memory(pid);
        long elements = 0, turns = 0;
        double heap = 0, capacity = 0, extra = 0, used = 0, free = 0, sqlite = 0;
        std::istringstream(name) >> point.run >> elements >> turns >> heap >> capacity >> extra >> point.objects >> used >> free >>
            sqlite >> point.arenas;
        const double mb = 1024.0 * 1024.0;
        point.heap_mb = heap / mb, point.capacity_mb = capacity / mb, point.extra_mb = extra / mb;
        point.malloc_used_mb = used / mb, point.malloc_free_mb = free / mb, point.sqlite_mb = sqlite / mb;
        if (detail) {
            point.web_mappings = private_by_mapping(web_process_of(pid));
            point.program_mappings = private_by_mapping(pid);
        }
        auto& now = point.memory;
        std::printf("window: after run %3d: web process %.1f MB private (%.1f with files' clean pages; JS heap %.1f MB live of "
                    "%.1f MB, %.1f MB outside it, %ld objects), program %.1f MB private (%.1f with files' clean pages; malloc "
                    "%.1f MB in use of which SQLite %.1f MB, %.1f MB free in %d arenas); the page holds %ld elements, %ld turns on screen (%.0f s in; load average %s)\n",
                    point.run, now.web_mb, now.web_with_files_mb, point.heap_mb, point.capacity_mb, point.extra_mb,
                    point.objects, now.program_mb, now.program_with_files_mb, point.malloc_used_mb, point.sqlite_mb,
                    point.malloc_free_mb, point.arenas,
                    elements, turns, (epoch_ms() - started) / 1000.0, load_average().c_str());
        std::fflush(stdout);
        points.push_back(std::move(point));
    };
    char root_template[] = "/tmp/window-bench-engine-XXXXXX";
    if (!mkdtemp(root_template)) return false;
    std::filesystem::path engine_home = root_template;
    write_quick_engine(engine_home / "ostrel");
    plan.env.push_back("OSTREL_BIN=" + (engine_home / "ostrel").string());
    Launch got = launch(program_binary, false, plan);
    std::error_code ignored;
    std::filesystem::remove_all(engine_home, ignored);
    if (!got.ok) {
        std::fprintf(stderr, "window: the memory runs failed after the reading at run %d: %s\n",
                     points.empty() ? 0 : points.back().run, got.error.c_str());
        return false;
    }
    auto curve = [&](const char* label, const std::function<double(const MemoryPoint&)>& value) {
        std::string text;
        for (auto& point : points) {
            char part[64];
            std::snprintf(part, sizeof part, " %d:%.1f", point.run, value(point));
            text += part;
        }
        std::printf("window: %s by run:%s\n", label, text.c_str());
    };
    curve("web process private MB", [](auto& p) { return p.memory.web_mb; });
    curve("program private MB", [](auto& p) { return p.memory.program_mb; });
    curve("page's JS heap live MB", [](auto& p) { return p.heap_mb; });
    curve("page's animations alive", [](auto& p) { return double(p.animations); });
    curve("program's malloc in use MB", [](auto& p) { return p.malloc_used_mb; });
    curve("program's malloc in use less SQLite's MB", [](auto& p) { return p.malloc_used_mb - p.sqlite_mb; });
    curve("program's malloc free MB", [](auto& p) { return p.malloc_free_mb; });
    if (release) {
        curve("web process private MB once it has answered memory pressure", [](auto& p) { return p.released_web_mb; });
        curve("program private MB once its malloc is trimmed", [](auto& p) { return p.released_program_mb; });
    }
    auto at_run = [&](int run) -> const MemoryPoint* {
        for (auto& point : points)
            if (point.run == run) return &point;
        return nullptr;
    };
    // The figure the page's memory is held to: what the web process grows
    // from run 20, once the page's first caches are filled, to run 100.
    const MemoryPoint *twentieth = at_run(20), *hundredth = at_run(100);
    if (twentieth && hundredth)
        std::printf("window: after run 100 minus after run 20: web process %+.1f MB (goal at most 10); JS heap %+.1f MB; "
                    "the page's animations alive %+ld (goal 0), on elements no longer in the page %+ld (goal 0)\n",
                    hundredth->memory.web_mb - twentieth->memory.web_mb, hundredth->heap_mb - twentieth->heap_mb,
                    hundredth->animations - twentieth->animations,
                    hundredth->animations_off_page - twentieth->animations_off_page);
    const MemoryPoint* from = at_run(from_run);
    if (from && !points.empty() && points.back().run == runs) {
        auto& last = points.back();
        std::printf("window: after run %d minus after run %d: web process %+.1f MB (goal within 10), program %+.1f MB (goal within 5); "
                    "JS heap %+.1f MB, %+ld objects; program's malloc %+.1f MB in use; the page's animations alive %+ld\n",
                    runs, from_run, last.memory.web_mb - from->memory.web_mb, last.memory.program_mb - from->memory.program_mb,
                    last.heap_mb - from->heap_mb, last.objects - from->objects, last.malloc_used_mb - from->malloc_used_mb,
                    last.animations - from->animations);
        if (detail) {
            std::printf("window:   the page's objects by class, most changed (change, now):%s\n",
                        growth(from->classes, last.classes, 16, 1, "%s %+.0f (%.0f)").c_str());
            std::printf("window:   web process private MB by mapping, most changed (change, now):%s\n",
                        growth(from->web_mappings, last.web_mappings, 8, 1 / 1024.0, "%s %+.1f (%.1f)").c_str());
            std::printf("window:   program private MB by mapping, most changed (change, now):%s\n",
                        growth(from->program_mappings, last.program_mappings, 8, 1 / 1024.0, "%s %+.1f (%.1f)").c_str());
        }
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, detail = false, only_compare = false, only_memory = false, release = false;
    int only_start = 0;
    double idle_override = 0;
    int runs_override = 0;
    const char* program = VANTEL_PROGRAM;  // --program PATH: another build of it
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--only-cpu") == 0) only_compare = true;
        if (std::strcmp(argv[i], "--only-memory") == 0) only_memory = true;
        if (std::strcmp(argv[i], "--only-start") == 0) {
            only_start = 5;
            if (i + 1 < argc && std::atoi(argv[i + 1]) > 0) only_start = std::atoi(argv[++i]);
        }
        if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc) idle_override = std::atof(argv[++i]);
        if (std::strcmp(argv[i], "--detail") == 0) detail = true;
        if (std::strcmp(argv[i], "--release") == 0) release = true;
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs_override = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) program = argv[++i];
        if (std::strcmp(argv[i], "--program-arg") == 0 && i + 1 < argc) g_program_args.push_back(argv[++i]);
    }
    int sequential = 1000, concurrent = 1000, events = quick ? 20000 : 200000;
    if (quick) sequential = concurrent = 300;

    int runs = quick ? 1 : 3;
    // The renderer the program picks for this machine, picked here before the
    // first spawn, so that the bare window draws the same way.
    const bool had_choice = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr;
    choose_renderer();
    const char* choice = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    std::printf("window: WebKit's DMABuf renderer %s in both (%s)\n", choice && std::strcmp(choice, "0") ? "off" : "on",
                had_choice ? "as the environment says" : lacks_render_node("/dev/dri") ? "no GPU render node" : "a GPU render node");
    std::printf("window: load average %s at the start\n", load_average().c_str());
    // Idle: 60 s a start (8 in the quick form); a run: one reasoning delta a
    // second for 30 s, then a tool card open for 10 s (6 and 4 in the quick form).
    const double idle_s = idle_override > 0 ? idle_override : quick ? 8 : 60;
    const int reasoning_s = quick ? 6 : 30, tool_s = quick ? 4 : 10;
    if (only_start > 0)
        return compare_with_bare(program, only_start, detail, {}, "first renders of the program and a bare window, each from its spawn, in turns",
                                 0, 0, 0, true) ? 0 : 1;
    if (!only_memory && !compare_with_bare(program, runs, detail, {}, "the program and a bare window, each from its spawn, in turns",
                                           idle_s, reasoning_s, tool_s))
        return 1;
    // Under Xvfb the compositor renders through Mesa's software GL: with it
    // off in both, what is left of the difference is the page's own.
    if (detail && !only_memory && !compare_with_bare(program, 1, detail, {"WEBKIT_DISABLE_COMPOSITING_MODE=1"},
                                     "the same with accelerated compositing off in both", 0, 0, 0))
        return 1;
    // Memory: 500 runs with readings along the way (8 in the quick form).
    // --runs N: another number of them. The figures compare the last reading
    // with the one after run 50 (in the quick form, or under 100 runs, the
    // second reading); with 100 runs or more, the reading after run 100 is
    // also set against the one after run 20, the page's memory goal.
    const int memory_runs = runs_override > 0 ? runs_override : quick ? 8 : 500;
    std::vector<int> readings;
    for (int run : quick ? std::vector<int>{1, 2, 4, 8} : std::vector<int>{1, 10, 20, 25, 50})
        if (run <= memory_runs) readings.push_back(run);
    if (!quick)
        for (int run = 100; run <= memory_runs; run += 50) readings.push_back(run);
    if (readings.empty() || readings.back() != memory_runs) readings.push_back(memory_runs);
    const int from_run = memory_runs >= 100 && !quick ? 50 : readings.size() > 1 ? readings[1] : readings[0];
    if (!only_compare && !memory_over_runs(program, memory_runs, readings, from_run, detail, release)) return 1;
    if (only_compare || only_memory) return 0;

    // The program in this process, with the benchmark's commands beside its own.
    const double started = epoch_ms();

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
        std::printf("window: in process: first render %.0f ms after start\n", r["firstRender"].get<double>() - started);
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
            std::printf("window: idle memory %.1f MB PSS, %.1f MB anonymous, %.1f MB RSS over %ld processes\n",
                        mem["Pss:"] / 1024.0, mem["Anonymous:"] / 1024.0, mem["Rss:"] / 1024.0, mem["processes"]);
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
