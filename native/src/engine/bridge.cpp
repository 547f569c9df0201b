#include "engine/bridge.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "base/child_process.hpp"
#include "base/clock.hpp"
#include "base/home.hpp"
#include "base/malloc_tuning.hpp"
#include "base/posix.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "base/text.hpp"
#include "engine/ostrel_state.hpp"
#include "engine/text.hpp"
#include "engine/translator.hpp"

namespace vantel {

namespace {

// Where the engine paths point when the environment names no home folder: the
// conventional home of accounts that have none, so the failure names a path
// that plainly does not exist.
constexpr const char* kFallbackHome = "/nonexistent";

constexpr auto kErrorOutputGrace = std::chrono::seconds(1);

constexpr int kOutputPipeBytes = 16384;

// How long a stopped child may take to end by itself after the termination
// signal before its whole process group is killed, as a terminal's kill waits.
constexpr auto kStopGrace = std::chrono::milliseconds(kEndGraceMs);

// The exit code a run ends with when the stop had to kill its engine: the
// shells' code for a process ended by SIGKILL, which reads as cancelled.
constexpr int kKilledExitCode = 128 + SIGKILL;

// The error lines of one run, shared by its collector and its exit watch.
struct ErrorLines {
    std::mutex mutex;
    std::condition_variable finished_cv;
    ErrorTail lines;
    bool finished = false;

    // Waits until the collector has read to the end of the error output, or
    // until `deadline`: a process the engine started may hold the pipe open
    // long after the engine itself is gone.
    void wait_finished(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex);
        finished_cv.wait_until(lock, deadline, [this] { return finished; });
    }
};

void chat_stderr_collect(int fd, std::shared_ptr<ErrorLines> errors) {
    LineReader reader(fd, kErrorTailBytes);
    while (auto line = reader.next()) {
        if (trim_unicode_space(*line).empty()) continue;
        std::lock_guard lock(errors->mutex);
        errors->lines.add(std::move(*line));
    }
    close_fd(fd);
    {
        std::lock_guard lock(errors->mutex);
        errors->finished = true;
    }
    errors->finished_cv.notify_all();
}

// Clears the recorded id when it is still this run's, so that ostrel_abort
// can no longer reach the child; the child is reaped only after this. Answers
// whether a stop had to kill the child.
bool forget_pid(OstrelState& state, pid_t pid) {
    bool killed = false;
    {
        std::lock_guard lock(state.mutex);
        const auto id = static_cast<std::uint32_t>(pid);
        if (state.active_pid && *state.active_pid == id) state.active_pid.reset();
        if (state.killed_pid && *state.killed_pid == id) {
            state.killed_pid.reset();
            killed = true;
        }
    }
    state.cleared.notify_all();
    return killed;
}

struct ExitOutcome {
    bool waited = false;
    int exit_code = 0;  // 0 also when a signal ended the child
    std::chrono::steady_clock::time_point when;
};

// Waits for the child's exit without reaping it and forgets its id; the
// caller reaps it once its group is ended, so that until then the group's id
// cannot be another's.
ExitOutcome wait_and_forget(OstrelState& state, pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc = wait_exited(pid, info);
    ExitOutcome outcome;
    outcome.when = std::chrono::steady_clock::now();
    bool killed = forget_pid(state, pid);
    if (rc != 0) return outcome;
    outcome.waited = true;
    outcome.exit_code = info.si_code == CLD_EXITED ? info.si_status : 0;
    // An engine the stop had to kill ends as cancelled, like one that exits
    // on the signal with 137, so the operator sees the stop took effect.
    if (killed && info.si_code == CLD_KILLED) outcome.exit_code = kKilledExitCode;
    return outcome;
}

// A child that was started but whose run cannot go on: end it, forget it and
// reap it, so that nothing is left that ostrel_abort could signal.
void discard_child(OstrelState& state, Child& child) {
    close_fd(child.stdin_fd);
    close_fd(child.stdout_fd);
    close_fd(child.stderr_fd);
    {
        std::lock_guard lock(state.mutex);
        if (state.active_pid && *state.active_pid == static_cast<std::uint32_t>(child.pid))
            state.active_pid.reset();
        // Not reaped yet, so the group is still the child's, with whatever
        // it may have started already.
        ::kill(-child.pid, SIGKILL);
    }
    reap(child.pid);
    release_guard(child.guard);
}

// Gives back the claim on the run, then pushes the run's last end of stream:
// whoever sees that push may start the next run at once.
void end_run(ShellHandle& shell, RunClaim& claim, Runtime::Hold& hold) {
    claim.reset();
    emit_eof(shell, [copy = std::move(hold)]() mutable { copy.reset(); });
}

// The translator, and after it the exit watch, of one run. The exit watch
// must not push anything before the translator has ended, so the two run one
// after the other on one thread. The translator's end of stream waits for the
// engine's exit, which tells whether it is the run's last push.
void run_to_end(ShellHandle& shell, OstrelState& state, pid_t pid, GroupGuard guard, int stdout_fd,
                std::shared_ptr<ErrorLines> errors, Runtime::Hold hold, RunClaim claim) {
    bool stream_ended = false;
    {
        EventSink sink = [&shell, &stream_ended](std::string_view channel, const json& payload) {
            if (channel == kEofChannel) {
                stream_ended = true;
            } else {
                shell.emit(channel, payload);
            }
        };
        OutputTranslator translator(epoch_ms_now(), next_seq, std::move(sink));
        LineReader reader(stdout_fd);
        bool reading = true;
        while (reading) {
            auto line = reader.next();
            if (!line) {
                translator.end_of_output();
                break;
            }
            reading = translator.handle_line(*line);
        }
        // Lines the engine writes after its last record are never read; it
        // meets a broken pipe if it writes more.
        close_fd(stdout_fd);
    }
    auto end_stream = [&] {
        if (stream_ended) end_run(shell, claim, hold);
        else claim.reset();
    };

    // The run is over once its output is. An engine that lives on after it is
    // ended as a stop ends one, so that no engine outlasts its run; how it
    // then exits says nothing more about the run, which ends at once.
    bool lingered = !wait_exited_for(pid, kEndGraceMs);
    if (lingered) {
        end_stream();
        // Not reaped yet, so the group's id is still the engine's.
        ::kill(-pid, SIGTERM);
        if (!wait_exited_for(pid, kEndGraceMs)) ::kill(-pid, SIGKILL);
    }
    ExitOutcome exit = wait_and_forget(state, pid);
    if (!lingered && (!exit.waited || exit.exit_code == 0)) end_stream();
    if (!lingered && exit.waited && exit.exit_code != 0) {
        if (stream_ended) emit_eof(shell, [copy = hold]() mutable { copy.reset(); });
        // The engine's last error lines may still be on their way through the
        // pipe when it exits; they belong in the message.
        errors->wait_finished(exit.when + kErrorOutputGrace);
        {
            std::lock_guard lock(errors->mutex);
            const auto& kept = errors->lines.lines();
            emit_event(shell,
                       exit_error_event(exit.exit_code, std::vector<std::string>(kept.begin(), kept.end()), next_seq));
            end_run(shell, claim, hold);
        }
    }
    // Whatever the engine started in its group ends with the run, however the
    // engine ended; the shell is not touched from here on.
    if (exit.waited) end_group_remains(pid, guard);
    release_guard(guard);
    if (exit.waited) reap(pid);
}

Reply start_chat(ShellHandle& shell, Runtime& runtime, const Args& args) {
    OstrelState& state = shell.state<OstrelState>();
    // A second run would overwrite the first one's record, and its events
    // could not be told from the first one's on the page.
    RunClaim claim = claim_run(state);
    if (!claim) return Reply::failure(kRunInProgress);
    const std::string path = resolve_binary();
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Reply::failure("ostrel not found at " + path);

    const std::string request = headless_request(args.messages("messages"), args.opt_text("model"));

    SpawnOptions options;
    options.argv = {path, "headless"};
    options.own_process_group = true;
    options.end_with_program = true;
    auto spawned = spawn_child(options);
    if (auto* error = std::get_if<std::string>(&spawned)) return Reply::failure("spawn: " + *error);
    Child child = std::get<Child>(spawned);
    {
        std::lock_guard lock(state.mutex);
        state.active_pid = static_cast<std::uint32_t>(child.pid);
    }

    if (child.stdin_fd < 0) {
        discard_child(state, child);
        return Reply::failure("no stdin");
    }
    if (WriteOutcome wrote = write_all(child.stdin_fd, request); wrote.written < request.size()) {
        discard_child(state, child);
        return Reply::failure(std::string("write: ") +
                              (wrote.error ? std::strerror(wrote.error) : "failed to write whole buffer"));
    }
    // The request is complete; an engine that closed its input right after
    // reading it may refuse the line feed, which is harmless.
    (void)write_all(child.stdin_fd, "\n");
    close_fd(child.stdin_fd);
    if (child.stdout_fd < 0) {
        discard_child(state, child);
        return Reply::failure("no stdout");
    }

    // A short output pipe keeps the engine at most a few hundred records ahead
    // of the page: a flood of records then waits in the engine's own write,
    // not as a backlog of stale text in the pipe. Failing to shrink it (the
    // engine may already have filled more) only loses that bound.
    ::fcntl(child.stdout_fd, F_SETPIPE_SZ, kOutputPipeBytes);
    auto errors = std::make_shared<ErrorLines>();
    if (child.stderr_fd >= 0) {
        runtime.spawn_thread([fd = child.stderr_fd, errors] { chat_stderr_collect(fd, errors); });
    } else {
        errors->finished = true;
    }
    runtime.spawn_thread([&shell, &state, pid = child.pid, guard = child.guard, fd = child.stdout_fd, errors,
                          hold = runtime.hold(), claim = std::move(claim)]() mutable {
        run_to_end(shell, state, pid, guard, fd, errors, std::move(hold), std::move(claim));
        give_back_free_memory();
    });
    return Reply::null();
}

}  // namespace

std::string engine_home() { return home_text().value_or(kFallbackHome); }

std::string resolve_binary() {
    const char* bin = std::getenv("OSTREL_BIN");
    if (bin && is_valid_utf8(bin)) return bin;
    return engine_home() + "/Projects/ostrel-kestrane/.venv/bin/ostrel";
}

std::string headless_request(const std::vector<Message>& messages, const std::optional<std::string>& model) {
    json list = json::array();
    for (const auto& m : messages) list.push_back(json{{"content", m.content}, {"role", m.role}});
    json request = json::object();
    request["messages"] = std::move(list);
    request["model"] = model ? *model : std::string("auto");
    request["session"] = kSessionId;
    return to_text(request);
}

json exit_error_event(int exit_code, const std::vector<std::string>& error_lines, const SeqSource& seq) {
    std::string code = "runtime";
    switch (exit_code) {
        case 1: code = "provider"; break;
        case 2: code = "input"; break;
        case 3: code = "config"; break;
        case 130:
        case 137:
        case 143: code = "cancelled"; break;
        default: break;
    }
    std::string message;
    if (!error_lines.empty()) {
        for (size_t i = 0; i < error_lines.size(); ++i) {
            if (i) message += '\n';
            message += error_lines[i];
        }
    } else if (code == "cancelled") {
        message = "Cancelled by operator";
    } else {
        message = "ostrel exited with code " + std::to_string(exit_code);
    }
    json event = make_event(event_type::kErrorSurface, seq);
    event["recoverable"] = code == "input" || code == "cancelled";
    event["veil_message"] = std::move(message);
    event["code"] = std::move(code);
    return event;
}

void ostrel_chat(CommandEnv env, Args args, Answer answer) {
    // Writing the request can wait on the engine for as long as it takes to
    // read it, so the run starts on a thread of its own, not on the pool.
    ShellHandle& shell = env.shell;
    Runtime& runtime = env.runtime;
    runtime.spawn_thread([&shell, &runtime, args = std::move(args), answer = std::move(answer)] {
        answer(guarded_reply([&] { return start_chat(shell, runtime, args); }));
    });
}

namespace {

void stop_after_grace(OstrelState& state, std::optional<std::uint32_t> OstrelState::*slot, std::uint32_t pid,
                      bool note_kill) {
    std::unique_lock lock(state.mutex);
    bool gone = state.cleared.wait_for(lock, kStopGrace, [&] { return state.*slot != pid; });
    if (gone) return;
    // Still recorded, so still not reaped: the group's id cannot belong to
    // anything this program did not start.
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    if (note_kill) state.killed_pid = pid;
}

// Sends the termination signal to the child recorded in `slot`, if any, and
// answers its id and the signal's error number (0 on success).
std::optional<std::uint32_t> signal_recorded(OstrelState& state, std::optional<std::uint32_t> OstrelState::*slot,
                                             int& error) {
    std::lock_guard lock(state.mutex);
    std::optional<std::uint32_t> pid = state.*slot;
    if (!pid || *pid == 0 || *pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    if (::kill(static_cast<pid_t>(*pid), SIGTERM) != 0) error = errno;
    return pid;
}

}  // namespace

void ostrel_abort(CommandEnv env, Args, Answer answer) {
    OstrelState& state = env.shell.state<OstrelState>();
    int error = 0;
    int sidecar_error = 0;
    std::optional<std::uint32_t> pid = signal_recorded(state, &OstrelState::active_pid, error);
    std::optional<std::uint32_t> sidecar = signal_recorded(state, &OstrelState::dry_run_pid, sidecar_error);
    // A child that ignores the signal is killed, with everything it started,
    // once its grace period is over.
    if (pid && error == 0) {
        env.runtime.spawn_thread([&state, id = *pid] { stop_after_grace(state, &OstrelState::active_pid, id, true); });
    }
    if (sidecar && sidecar_error == 0) {
        env.runtime.spawn_thread(
            [&state, id = *sidecar] { stop_after_grace(state, &OstrelState::dry_run_pid, id, false); });
    }
    if (!pid && sidecar) {
        pid = sidecar;
        error = sidecar_error;
    }
    if (!pid) {
        answer(Reply::success(json(false)));
    } else if (error != 0) {
        answer(Reply::failure("kill(" + std::to_string(*pid) + ") failed: errno " + std::to_string(error)));
    } else {
        answer(Reply::success(json(true)));
    }
}

}  // namespace vantel
