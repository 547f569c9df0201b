#include "base/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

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

}  // namespace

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
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == Stdio::Pipe && ::pipe2(pipes[i], O_CLOEXEC) != 0) {
            int err = errno;
            close_all();
            return failure(err);
        }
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

    std::vector<char*> argv;
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto env_strings = child_environment(options);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = options.search_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                                 : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        close_all();
        return failure(rc);
    }
    Child child;
    child.pid = pid;
    close_fd(pipes[0][0]);
    close_fd(pipes[1][1]);
    close_fd(pipes[2][1]);
    child.stdin_fd = pipes[0][1];
    child.stdout_fd = pipes[1][0];
    child.stderr_fd = pipes[2][0];
    return child;
}

}  // namespace vantel
