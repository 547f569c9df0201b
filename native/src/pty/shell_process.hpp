// The terminal pair and the login shell on its terminal side: opening the pair,
// choosing the shell and its folder, starting it as the leader of a session of
// its own, and the one place that signals and reaps it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantel {

struct TerminalPair {
    int master = -1;  // close-on-exec
    int slave = -1;   // close-on-exec
    std::string slave_path;
};

// Opens a pair of rows by cols character cells; 0 counts as 1.
std::variant<TerminalPair, std::string> open_terminal_pair(std::uint16_t rows, std::uint16_t cols);

// Sets the character size of an open pair through its controlling side.
std::optional<std::string> resize_terminal(int master, std::uint16_t rows, std::uint16_t cols);

// The shell to start: `env_shell` when it is valid UTF-8 and not blank (used
// exactly as given), else "/bin/zsh" when it exists, else the user's login
// shell from the password database when it has one, else "/bin/sh".
std::string pick_shell(const std::optional<std::string>& env_shell, bool zsh_exists,
                       const std::optional<std::string>& login_shell);
// pick_shell applied to this process's environment and user.
std::string choose_shell();

// The folder the shell asks for: `cwd` when it is given and not blank (used
// untrimmed), else `home` when it is valid UTF-8, else nothing.
std::optional<std::string> pick_working_folder(const std::optional<std::string>& cwd,
                                               const std::optional<std::string>& home);

// The shell process of one session. Signals reach it only while it is unreaped,
// so a process id reused after its end is never hit.
class ShellProcess {
public:
    explicit ShellProcess(pid_t pid) : m_pid(pid) {}
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // Sends SIGHUP unless the shell has already been reaped.
    void hang_up();
    // Ends and reaps a shell that no exit waiter watches.
    void end_now();
    // Blocks until the shell ends and reaps it: its exit code, 1 when a signal
    // ended it, 0 when the wait itself failed.
    std::uint32_t wait_exit();

private:
    std::mutex m_mutex;
    const pid_t m_pid;
    bool m_reaped = false;
};

struct ShellLaunch {
    std::string program;  // a path, or a name looked up in PATH
    std::vector<std::string> args;
    std::optional<std::string> folder;  // asked for; home or nothing when it is no usable folder
};

// Starts the shell as a session leader whose controlling terminal and standard
// streams are the terminal side `slave_path`, with default signal dispositions,
// an empty signal mask and no other descriptors. The environment is the
// program's own with the terminal variables set.
std::variant<std::shared_ptr<ShellProcess>, std::string> start_shell(const ShellLaunch& launch,
                                                                     const std::string& slave_path);

// The environment the shell starts with: `base` (NAME=value entries) with TERM,
// COLORTERM and DRAXE_VANTEL set, replacing inherited values of those names.
std::vector<std::string> shell_environment(const std::vector<std::string>& base);

}  // namespace vantel
