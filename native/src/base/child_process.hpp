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
    // End the child when the program ends, however it ends, even killed: the
    // kernel sends it SIGKILL once the program is gone (PR_SET_PDEATHSIG, set
    // from a thread that lives as long as the program, since the signal
    // follows the thread that started the child). With own_process_group,
    // whatever the child starts in its group ends then too: a guard joins the
    // group and kills it once the program is gone (see GroupGuard).
    bool end_with_program = false;
};

// A process of the program's own, started beside a child that leads a group
// and must end with the program, that joins the child's group and waits on a
// pipe whose other end only the program holds. When the program ends,
// however it ends, the pipe's end reaches the guard, which sends SIGKILL to
// the group: the processes the child started in it would otherwise outlive
// the program, since the kernel's parent-death signal reaches only the child.
// Being a member, the guard keeps the group's id from being another's until
// it has signalled. It ignores the termination signal, so a stop's signal to
// the group passes it by; it does not outlive a SIGKILL to the group.
struct GroupGuard {
    pid_t pid = -1;
    int fd = -1;  // our end of its pipe (close-on-exec), -1 when none
};

// Ends the guard without its signalling anything, and reaps it. Call it once
// the group needs no more guarding (its run has ended it), before the child
// is reaped.
void release_guard(GroupGuard& guard);

struct Child {
    pid_t pid = -1;
    // Our ends of the pipes (close-on-exec), -1 where not piped.
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    // The guard of the child's group, when it has one.
    GroupGuard guard;
};

// Starts the child, or returns the system's error text (as strerror gives it);
// `error_number`, when given, then receives the error's number.
std::variant<Child, std::string> spawn_child(const SpawnOptions& options, int* error_number = nullptr);

// Initialises the spawn attributes every child of the program starts with:
// every signal at its default action (the C library's own included) and an
// empty mask. `extra_flags` adds posix_spawn flags such as POSIX_SPAWN_SETSID.
// The caller destroys the attributes.
void init_child_spawnattr(posix_spawnattr_t& attr, short extra_flags = 0);

// How long a child that was asked to end, or whose run is over, may take to
// end by itself before the next step: a terminal's kill waits as long.
inline constexpr int kEndGraceMs = 3000;

// Ends a child that leads a process group of its own and has not exited
// within `grace_ms`: the termination signal to its group, and once another
// grace period is over, SIGKILL to the group. Leaves the child unreaped, so
// its id stays the caller's. Answers whether a signal had to be sent.
bool end_lingering_group(pid_t pid, int grace_ms = kEndGraceMs);

// The processes of the process group `pgid` that still run, as /proc lists
// them, but `except` (a group's guard): one that has exited and waits to be
// reaped runs no more.
std::vector<pid_t> running_group_members(pid_t pgid, pid_t except = -1);

// Ends what is left of the process group that `pid` led, once the leader has
// exited and while it is not reaped (so that the group's id is still the
// caller's, never another's): when a member still runs, the termination
// signal to the group, and SIGKILL to it when some member still runs once
// `grace_ms` is over. Whatever the leader started in its group then ends with
// it. A guard of the group does not count as a member. Answers whether a
// signal had to be sent.
bool end_group_remains(pid_t pid, const GroupGuard& guard, int grace_ms = kEndGraceMs);

// Ends a child that leads a process group of its own, and its group, at the
// end of its run: as end_lingering_group when the child lives on, then, once
// it has exited, as end_group_remains; then lets the group's guard go. Leaves
// the child unreaped.
void end_child_group(Child& child, int grace_ms = kEndGraceMs);

// Closes a descriptor if it is open and sets it to -1.
void close_fd(int& fd);

}  // namespace vantel
