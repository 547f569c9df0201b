/*
 * Picks a shell and a starting folder, opens a pseudo-terminal pair, and starts the shell on the
 * terminal side with its standard streams bound there. start_shell resolves the program, chooses a
 * usable folder and builds the environment before spawning the child as a session leader.
 * ShellProcess guards its reaped flag with one mutex, so hang_up, end_now and wait_exit agree on
 * whether the process id still belongs to the shell. pick_shell, pick_working_folder and
 * shell_environment only choose values and touch no system state.
 */
#include "pty/shell_process.hpp"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/child_process.hpp"
#include "base/home.hpp"
#include "base/posix.hpp"
#include "base/text.hpp"

extern char** environ;

namespace vantel {

namespace {

std::string error_text(int err) { return std::strerror(err); }

// An empty text counts as blank too, since find_first_not_of then returns npos.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

bool usable_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Resolves a bare program name the way a shell would; a name that is found
// nowhere is left as it is, so that starting it reports the system's error.
std::string resolve_program(const std::string& program) {
    // posix_spawn does not search PATH, so only bare names are looked up here; empty or slashed
    // names go to it unchanged.
    if (program.empty() || program.find('/') != std::string::npos) return program;
    std::string path = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current folder: with PATH "/bin::/usr/bin" the second
        // candidate is "./name".
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos) return program;
        start = end + 1;
    }
}

}  // namespace

std::variant<TerminalPair, std::string> open_terminal_pair(std::uint16_t rows, std::uint16_t cols) {
    struct winsize size {};
    // A zero size becomes 1, so 0 rows by 80 columns opens as 1 by 80.
    size.ws_row = rows == 0 ? 1 : rows;
    size.ws_col = cols == 0 ? 1 : cols;
    TerminalPair pair;
    if (::openpty(&pair.master, &pair.slave, nullptr, nullptr, &size) != 0) return error_text(errno);
    char name[128];
    // On any failure from here both descriptors are closed, so the caller gets a whole pair or
    // only the error text.
    int err = ::ptsname_r(pair.master, name, sizeof name);
    // Both descriptors are marked close-on-exec; the child opens the terminal side again by its
    // path instead.
    if (err == 0 && (::fcntl(pair.master, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(pair.slave, F_SETFD, FD_CLOEXEC) != 0))
        err = errno;
    if (err != 0) {
        ::close(pair.master);
        ::close(pair.slave);
        return error_text(err);
    }
    pair.slave_path = name;
    return pair;
}

std::optional<std::string> resize_terminal(int master, std::uint16_t rows, std::uint16_t cols) {
    struct winsize size {};
    size.ws_row = rows == 0 ? 1 : rows;
    size.ws_col = cols == 0 ? 1 : cols;
    if (::ioctl(master, TIOCSWINSZ, &size) != 0) return error_text(errno);
    return std::nullopt;
}

std::string pick_shell(const std::optional<std::string>& env_shell, bool zsh_exists,
                       const std::optional<std::string>& login_shell) {
    // With SHELL unset, no /bin/zsh and "/bin/bash" as the account's shell, the result is
    // "/bin/bash".
    if (env_shell && is_valid_utf8(*env_shell) && !blank(*env_shell)) return *env_shell;
    if (zsh_exists) return "/bin/zsh";
    if (login_shell && !blank(*login_shell)) return *login_shell;
    return "/bin/sh";
}

std::string choose_shell() {
    struct stat st;
    // Only existence is checked here; whether it can run shows when it is spawned.
    bool zsh = ::stat("/bin/zsh", &st) == 0;
    return pick_shell(env_var("SHELL"), zsh, user_entry().shell);
}

std::optional<std::string> pick_working_folder(const std::optional<std::string>& cwd,
                                               const std::optional<std::string>& home) {
    // The given folder is not checked here; start_shell tests it and falls back if it cannot be
    // entered.
    if (cwd && !blank(*cwd)) return cwd;
    if (home && is_valid_utf8(*home)) return home;
    return std::nullopt;
}

std::vector<std::string> shell_environment(const std::vector<std::string>& base) {
    static const std::pair<const char*, const char*> kSet[] = {
        {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"DRAXE_VANTEL", "1"}};
    std::vector<std::string> env;
    env.reserve(base.size() + 3);
    for (const auto& entry : base) {
        bool replaced = false;
        for (const auto& [name, value] : kSet) {
            size_t len = std::strlen(name);
            // The name must be followed by '=', so "TERMINAL=x" is kept while "TERM=vt100" is
            // dropped and replaced by the value appended below.
            if (entry.size() > len && entry.compare(0, len, name) == 0 && entry[len] == '=') replaced = true;
        }
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : kSet) env.push_back(std::string(name) + "=" + value);
    return env;
}

void ShellProcess::hang_up() {
    std::lock_guard lock(m_mutex);
    // Under the mutex the signal cannot reach a process id that wait_exit or end_now has already
    // reaped and the system may have reused.
    if (!m_reaped) ::kill(m_pid, SIGHUP);
}

void ShellProcess::end_now() {
    std::lock_guard lock(m_mutex);
    if (m_reaped) return;
    ::kill(m_pid, SIGKILL);
    // Kills and reaps at once; wait_exit, finding the flag set, then reports 0.
    reap(m_pid);
    m_reaped = true;
}

std::uint32_t ShellProcess::wait_exit() {
    // Wait for the end without reaping, so that the process id stays ours
    // until hang_up can no longer race with the reap below.
    siginfo_t info {};
    int rc = wait_exited(m_pid, info);
    std::lock_guard lock(m_mutex);
    // If end_now reaped the process first, the exit is reported as 0.
    if (m_reaped) return 0;
    m_reaped = true;
    if (rc < 0) return 0;
    int status = 0;
    if (reap(m_pid, &status) != m_pid) return 0;
    // A normal exit gives its code; a process ended by a signal, SIGHUP included, gives 1.
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    return 1;
}

std::variant<std::shared_ptr<ShellProcess>, std::string> start_shell(const ShellLaunch& launch,
                                                                     const std::string& slave_path) {
    std::string program = resolve_program(launch.program);
    std::optional<std::string> folder;
    // The order is the given folder, then HOME, then the account's home; if none can be entered
    // the child keeps this process's folder.
    if (launch.folder && usable_folder(*launch.folder)) {
        folder = launch.folder;
    } else {
        // A folder that cannot be entered gives way to the user's home folder.
        auto home = env_var("HOME");
        auto entry_home = user_entry().home;
        if (home && usable_folder(*home))
            folder = home;
        else if (entry_home && usable_folder(*entry_home))
            folder = entry_home;
    }

    std::vector<std::string> base;
    for (char** e = environ; e && *e; ++e) base.emplace_back(*e);
    std::vector<std::string> env = shell_environment(base);

    std::vector<char*> argv;
    // argv[0] is the program as given, not the resolved path, so the shell sees "zsh" while
    // "/bin/zsh" is what is run.
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child is a session leader by the time this open runs, so opening the
    // terminal side without O_NOCTTY makes it the controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 0, slave_path.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    // The child keeps only descriptors 0 to 2, all on the terminal side.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());

    posix_spawnattr_t attr;
    init_child_spawnattr(attr, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) return error_text(rc);
    return std::make_shared<ShellProcess>(pid);
}

}  // namespace vantel
