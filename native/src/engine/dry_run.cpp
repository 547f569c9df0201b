#include "engine/dry_run.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/child_process.hpp"
#include "base/home.hpp"
#include "base/malloc_tuning.hpp"
#include "base/posix.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "engine/events.hpp"
#include "engine/ostrel_state.hpp"

namespace vantel {

namespace {

constexpr size_t kReadChunk = 4096;

// Forgets the sidecar's id once its output has ended, so that a stop can no
// longer signal it; it is not reaped yet, so its id was still its own.
void forget_sidecar(OstrelState& state, pid_t pid) {
    {
        std::lock_guard lock(state.mutex);
        if (state.dry_run_pid && *state.dry_run_pid == static_cast<std::uint32_t>(pid)) state.dry_run_pid.reset();
    }
    state.cleared.notify_all();
}

void dry_run_frame_reader(ShellHandle& shell, OstrelState& state, Child child, Runtime::Hold hold, RunClaim claim) {
    FrameDecoder decoder([&shell](const json& value) { shell.emit(kEventChannel, value); });
    char chunk[kReadChunk];
    for (;;) {
        ssize_t n = read_some(child.stdout_fd, chunk, sizeof chunk);
        // A read error ends the stream like its end; an incomplete last frame
        // is discarded.
        if (n <= 0) break;
        decoder.feed(std::string_view(chunk, static_cast<size_t>(n)));
    }
    close_fd(child.stdout_fd);
    forget_sidecar(state, child.pid);
    // The run is over: its claim is given back before its end is pushed, so
    // that whoever sees the end may start the next run at once.
    claim.reset();
    // The shell is not touched after this push: once its hold is released the
    // program may end, while a sidecar that closed its output may run on.
    emit_eof(shell, [copy = std::move(hold)]() mutable { copy.reset(); });
    // A sidecar that lives on does not outlive its run: once the grace is
    // over its group is ended, and so is whatever it left in its group.
    end_child_group(child);
    reap(child.pid);
}

}  // namespace

DryRunCommand dry_run_command(const std::string& home, const std::string& prompt) {
    DryRunCommand command;
    command.engine_folder = home + "/Projects/ostrel-kestrane-draxelm-engine";
    command.argv = {command.engine_folder + "/.venv/bin/python", "-m", "draxelm", "dry-run", "--vrem",
                    "--pace", "60", "--prompt", prompt};
    return command;
}

void start_dry_run(CommandEnv env, Args args, Answer answer) {
    constexpr const char* kContext = "failed to spawn ostrel-engine sidecar: ";
    auto home = home_text();
    if (!home) {
        answer(Reply::failure(std::string(kContext) + "HOME must be set"));
        return;
    }
    ShellHandle& shell = env.shell;
    OstrelState& state = shell.state<OstrelState>();
    // One run at a time, the engine's and the dry run's together.
    RunClaim claim = claim_run(state);
    if (!claim) {
        answer(Reply::failure(kRunInProgress));
        return;
    }
    DryRunCommand command = dry_run_command(*home, args.text("prompt"));
    SpawnOptions options;
    options.argv = command.argv;
    options.set_env["PYTHONPATH"] = command.engine_folder;
    // The program's own input is no business of the sidecar's; in the headless
    // harness it is the command stream, which a reading child would swallow.
    options.in = Stdio::Null;
    options.out = Stdio::Pipe;
    // Nothing of the sidecar's error output is shown anywhere; the null device
    // takes it, so it can never fill up and stall the sidecar.
    options.err = Stdio::Null;
    // A stop kills the sidecar's whole group when it outlasts its grace.
    options.own_process_group = true;
    options.end_with_program = true;
    int error_number = 0;
    auto spawned = spawn_child(options, &error_number);
    if (auto* error = std::get_if<std::string>(&spawned)) {
        answer(Reply::failure(std::string(kContext) + *error + " (os error " + std::to_string(error_number) + ")"));
        return;
    }
    Child child = std::get<Child>(spawned);
    {
        std::lock_guard lock(state.mutex);
        state.dry_run_pid = static_cast<std::uint32_t>(child.pid);
    }
    env.runtime.spawn_thread([&shell, &state, child, hold = env.runtime.hold(), claim = std::move(claim)]() mutable {
        dry_run_frame_reader(shell, state, child, hold, std::move(claim));
        give_back_free_memory();
    });
    answer(Reply::null());
}

}  // namespace vantel
