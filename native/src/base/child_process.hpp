// Starting child processes the way every part of the program must: default
// signal dispositions, an empty signal mask, and no descriptors but the three
// standard ones the caller chose.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantel {

enum class Stdio { Pipe, Null, Inherit };

struct SpawnOptions {
    std::vector<std::string> argv;  // argv[0] is the program
    // Look argv[0] up in PATH when it has no slash.
    bool search_path = false;
    // Variables set over the inherited environment, and ones removed from it.
    std::map<std::string, std::string> set_env;
    std::vector<std::string> unset_env;
    std::optional<std::string> cwd;
    Stdio in = Stdio::Pipe;
    Stdio out = Stdio::Pipe;
    Stdio err = Stdio::Pipe;
    // Start the child as the leader of a process group of its own, so that a
    // stop can reach whatever it starts in turn (the group's id is the
    // child's own id for as long as the child is not reaped).
    bool own_process_group = false;
};

struct Child {
    pid_t pid = -1;
    // Our ends of the pipes (close-on-exec), -1 where not piped.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
};

// Starts the child, or returns the system's error text (as strerror gives it);
// `error_number`, when given, then receives the error's number.
std::variant<Child, std::string> spawn_child(const SpawnOptions& options, int* error_number = nullptr);

// Initialises the spawn attributes every child of the program starts with:
// every signal at its default action (the C library's own included) and an
// empty mask. `extra_flags` adds posix_spawn flags such as POSIX_SPAWN_SETSID.
// The caller destroys the attributes.
void init_child_spawnattr(posix_spawnattr_t& attr, short extra_flags = 0);

// Closes a descriptor if it is open and sets it to -1.
void close_fd(int& fd);

}  // namespace vantel
