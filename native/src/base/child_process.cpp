#include "base/child_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "base/posix.hpp"

extern char** environ;

namespace vantel {

namespace {

std::vector<std::string> child_environment(const SpawnOptions& options) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& name : options.unset_env) vars.erase(name);
    for (const auto& [name, value] : options.set_env) vars[name] = value;
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// The one thread that starts every child that must end with the program. The
// kernel's parent-death signal follows the thread that started a child, not
// the process, and the program's other threads come and go with their runs;
// this one is never joined and lives until the program ends. It is made once
// and never destroyed, so no exit waits on it.
class Starter {
public:
    static Starter& get() {
        static Starter* one = new Starter();
        return *one;
    }

    // Runs `fn` on the starting thread and waits for it.
    void run(const std::function<void()>& fn) {
        std::packaged_task<void()> task(fn);
        auto done = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_cv.notify_one();
        done.get();
    }

private:
    Starter() {
        std::thread([this] {
            for (;;) {
                std::packaged_task<void()> task;
                {
                    std::unique_lock lock(m_mutex);
                    m_cv.wait(lock, [this] { return !m_queue.empty(); });
                    task = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                task();
            }
        }).detach();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::packaged_task<void()>> m_queue;
};

// What the forked child needs, all made before the fork: after it, the child
// makes only system calls, as a child of a threaded program must.
struct ForkPlan {
    const SpawnOptions* options;
    std::vector<std::string> programs;  // the paths to try, in order
    char* const* argv;
    char* const* envp;
    int (*pipes)[2];
};

// Tells the parent through `report` why the child could not become the
// program, and ends the child.
[[noreturn]] void report_and_exit(int report, int err) {
    (void)write_all(report, std::string_view(reinterpret_cast<const char*>(&err), sizeof err));
    ::_exit(127);
}

[[noreturn]] void exec_in_child(const ForkPlan& plan, pid_t parent, int report) {
    const SpawnOptions& options = *plan.options;
    auto fail = [report](int err) { report_and_exit(report, err); };
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.own_process_group && ::setpgid(0, 0) != 0) fail(errno);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
    // The program may have ended between the fork and the line above.
    if (::getppid() != parent) ::_exit(127);
    const Stdio modes[3] = {options.in, options.out, options.err};
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Pipe) {
            int end = i == 0 ? plan.pipes[i][0] : plan.pipes[i][1];
            if (end == i) {
                if (::fcntl(i, F_SETFD, 0) != 0) fail(errno);
            } else if (::dup2(end, i) < 0) {
                fail(errno);
            }
        } else if (modes[i] == Stdio::Null) {
            int fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
            if (fd < 0) fail(errno);
            if (fd != i) {
                if (::dup2(fd, i) < 0) fail(errno);
                ::close(fd);
            }
        }
    }
    if (options.cwd && ::chdir(options.cwd->c_str()) != 0) fail(errno);
    // Nothing but the three standard descriptors (and the report, which
    // closes on exec) passes on.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report - 1), 0);
    ::close_range(static_cast<unsigned>(report + 1), ~0U, 0);
    int err = ENOENT;
    bool denied = false;
    for (const std::string& program : plan.programs) {
        ::execve(program.c_str(), plan.argv, plan.envp);
        err = errno;
        if (err == EACCES) denied = true;
        if (err != ENOENT && err != ENOTDIR && err != EACCES) break;
    }
    report_and_exit(report, denied && (err == ENOENT || err == ENOTDIR) ? EACCES : err);
}

struct Forked {
    pid_t pid = -1;
    int error = 0;
    GroupGuard guard;
};

// The guard's whole life, in the forked copy of the program: system calls only.
[[noreturn]] void guard_group(pid_t leader, int watch) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &action, nullptr);
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::setpgid(0, leader) != 0 && ::getpgid(0) != leader) ::_exit(0);
    // Nothing of the program's passes on but the pipe: not even its standard
    // streams, which a reader of the program's output would wait on.
    if (watch > 0) ::close_range(0, static_cast<unsigned>(watch - 1), 0);
    ::close_range(static_cast<unsigned>(watch + 1), ~0U, 0);
    // Nothing is ever written to the pipe: a read returns only at its end,
    // when the program is gone, and with it the child.
    char byte;
    while (::read(watch, &byte, 1) < 0 && errno == EINTR) {
    }
    ::kill(-leader, SIGKILL);
    ::_exit(0);
}

// Starts the guard of `leader`'s group, from the starting thread.
GroupGuard start_guard(pid_t leader) {
    GroupGuard guard;
    int watch[2];
    if (::pipe2(watch, O_CLOEXEC) != 0) return guard;
    pid_t pid = ::fork();
    if (pid == 0) guard_group(leader, watch[0]);
    ::close(watch[0]);
    if (pid < 0) {
        ::close(watch[1]);
        return guard;
    }
    // Joined from both sides, so that it is a member before anything waits.
    ::setpgid(pid, leader);
    guard.pid = pid;
    guard.fd = watch[1];
    return guard;
}

// Forks the child from the starting thread; answers its id, or the error
// number of what failed, its exec included.
Forked fork_child(const ForkPlan& plan) {
    Forked outcome;
    Starter::get().run([&] {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            outcome.error = errno;
            return;
        }
        pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) exec_in_child(plan, parent, report[1]);
        int fork_error = errno;
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            outcome.error = fork_error;
            return;
        }
        int child_error = 0;
        ssize_t n;
        n = read_some(report[0], &child_error, sizeof child_error);
        ::close(report[0]);
        if (n == static_cast<ssize_t>(sizeof child_error)) {
            reap(pid);
            outcome.error = child_error;
        } else {
            outcome.pid = pid;
            if (plan.options->own_process_group) outcome.guard = start_guard(pid);
        }
    });
    return outcome;
}

// The paths a program name stands for: itself when it holds a slash or is
// not to be searched for, else each folder of PATH in turn.
std::vector<std::string> program_paths(const std::string& name, bool search_path) {
    if (!search_path || name.find('/') != std::string::npos) return {name};
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back((folder.empty() ? std::string(".") : folder) + "/" + name);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

bool end_lingering_group(pid_t pid, int grace_ms) {
    if (pid <= 0 || wait_exited_for(pid, grace_ms)) return false;
    ::kill(-pid, SIGTERM);
    if (!wait_exited_for(pid, grace_ms)) ::kill(-pid, SIGKILL);
    return true;
}

namespace {

// The process group of the process /proc/`pid`/stat describes, when it still
// runs; -1 when it has exited (a zombie), is gone, or cannot be read.
pid_t running_group_of(const std::string& pid) {
    int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::string text;
    int error = read_all(fd, text, 4096);
    ::close(fd);
    if (error != 0) return -1;
    // The name in parentheses may hold anything, parentheses and spaces too;
    // the fields after its last closing parenthesis are state, parent, group.
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return -1;
    char state = text[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') return -1;
    int parent = 0;
    int group = 0;
    if (std::sscanf(text.c_str() + close + 3, " %d %d", &parent, &group) != 2) return -1;
    return group;
}

// Waits until every process of `pids` has ended, or until `deadline`.
// Answers whether they all ended.
bool wait_all_ended(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline) {
    auto left = [deadline] {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(0, ms.count()));
    };
    std::vector<pollfd> watches;
    bool unwatched = false;
    for (pid_t pid : pids) {
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        // A process that is gone already cannot be opened; one that cannot be
        // opened for another reason is looked for again after a short wait.
        if (fd >= 0) {
            watches.push_back({fd, POLLIN, 0});
        } else if (errno != ESRCH) {
            unwatched = true;
        }
    }
    bool all = true;
    while (!watches.empty()) {
        if (left() == 0) {
            all = false;
            break;
        }
        int rc = ::poll(watches.data(), watches.size(), left());
        if (rc < 0 && errno != EINTR) break;
        for (auto it = watches.begin(); it != watches.end();) {
            if (it->revents != 0) {
                ::close(it->fd);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& watch : watches) ::close(watch.fd);
    if (all && unwatched) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, left())));
        return left() > 0;
    }
    return all;
}

}  // namespace

std::vector<pid_t> running_group_members(pid_t pgid, pid_t except) {
    std::vector<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (!proc) return members;
    while (dirent* entry = ::readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9') continue;
        auto pid = static_cast<pid_t>(std::atol(name));
        if (pid != except && running_group_of(name) == pgid) members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

bool end_group_remains(pid_t pid, const GroupGuard& guard, int grace_ms) {
    if (pid <= 0 || running_group_members(pid, guard.pid).empty()) return false;
    ::kill(-pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    // Members may start others while they end; the group is looked at again
    // until none runs or the grace is over.
    for (;;) {
        std::vector<pid_t> members = running_group_members(pid, guard.pid);
        if (members.empty()) return true;
        if (!wait_all_ended(members, deadline)) break;
    }
    ::kill(-pid, SIGKILL);
    return true;
}

void end_child_group(Child& child, int grace_ms) {
    if (child.pid <= 0) return;
    end_lingering_group(child.pid, grace_ms);
    siginfo_t info{};
    if (wait_exited(child.pid, info) == 0) end_group_remains(child.pid, child.guard, grace_ms);
    release_guard(child.guard);
}

void release_guard(GroupGuard& guard) {
    // Unreaped, the guard's id is surely still the guard's. It is ended
    // before its pipe is closed, so that it never reads the pipe's end and
    // takes it for the program's.
    if (guard.pid > 0) {
        ::kill(guard.pid, SIGKILL);
        reap(guard.pid);
    }
    guard.pid = -1;
    close_fd(guard.fd);
}

void init_child_spawnattr(posix_spawnattr_t& attr, short extra_flags) {
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    // Every signal, the C library's own included: sigfillset leaves those out,
    // and posix_spawn then starts the child with them ignored, which the
    // program it runs would inherit.
    std::memset(&all, 0xff, sizeof all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags));
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::variant<Child, std::string> spawn_child(const SpawnOptions& options, int* error_number) {
    auto failure = [error_number](int err) {
        if (error_number) *error_number = err;
        return std::string(std::strerror(err));
    };
    if (options.argv.empty()) return failure(EINVAL);
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const Stdio modes[3] = {options.in, options.out, options.err};
    auto close_all = [&] {
        for (auto& p : pipes) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    // Our ends of the pipes, once the child holds its own.
    auto adopt = [&pipes](pid_t pid) -> std::variant<Child, std::string> {
        Child child;
        child.pid = pid;
        close_fd(pipes[0][0]);
        close_fd(pipes[1][1]);
        close_fd(pipes[2][1]);
        child.stdin_fd = pipes[0][1];
        child.stdout_fd = pipes[1][0];
        child.stderr_fd = pipes[2][0];
        return child;
    };
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Pipe && ::pipe2(pipes[i], O_CLOEXEC) != 0) {
            int err = errno;
            close_all();
            return failure(err);
        }
    }

    std::vector<char*> argv;
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto env_strings = child_environment(options);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (options.end_with_program) {
        ForkPlan plan{&options, program_paths(options.argv[0], options.search_path), argv.data(), envp.data(), pipes};
        Forked forked = fork_child(plan);
        if (forked.pid < 0) {
            close_all();
            return failure(forked.error);
        }
        auto adopted = adopt(forked.pid);
        std::get<Child>(adopted).guard = forked.guard;
        return adopted;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Pipe) {
            // The child's end: the read side for stdin, the write side otherwise.
            int child_end = i == 0 ? pipes[i][0] : pipes[i][1];
            posix_spawn_file_actions_adddup2(&actions, child_end, i);
        } else if (modes[i] == Stdio::Null) {
            posix_spawn_file_actions_addopen(&actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());

    posix_spawnattr_t attr;
    init_child_spawnattr(attr, options.own_process_group ? POSIX_SPAWN_SETPGROUP : 0);
    if (options.own_process_group) posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    int rc = options.search_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                                 : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        close_all();
        return failure(rc);
    }
    return adopt(pid);
}

}  // namespace vantel
