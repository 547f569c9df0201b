// The running engine child, shared by the chat and abort commands.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vantel {

struct OstrelState {
    // Held only for one step at a time: to record an id, to compare and clear
    // it, or to signal it. Signalling under the lock, and clearing the id under
    // it before the child is reaped, means a signal can only reach a child of
    // this program that has not been reaped, never a reused process number.
    std::mutex mutex;
    // Notified whenever an id below is cleared, for a stop waiting out its
    // grace period.
    std::condition_variable cleared;
    // The most recently started engine child, absent when none.
    std::optional<std::uint32_t> active_pid;
    // The most recently started dry-run sidecar, absent when none.
    std::optional<std::uint32_t> dry_run_pid;
    // The engine child that a stop had to kill after its grace period, so that
    // its exit watch ends the run as cancelled rather than as a silent end.
    std::optional<std::uint32_t> killed_pid;
    // True from the start of a chat run or dry run until its last event has
    // been pushed. Only one run exists at a time: the page stores each run's
    // events as the answer of the conversation it was sent from, and events
    // carry no run of their own.
    bool run_in_progress = false;
};

// The refusal of a chat run or dry run asked for while another is in progress.
inline constexpr const char* kRunInProgress = "a run is already in progress";

// The claim on the one run: held by whatever carries the run to its end and
// given back when its last holder lets go. Empty when another run holds it.
using RunClaim = std::shared_ptr<OstrelState>;

inline RunClaim claim_run(OstrelState& state) {
    {
        std::lock_guard lock(state.mutex);
        if (state.run_in_progress) return nullptr;
        state.run_in_progress = true;
    }
    return RunClaim(&state, [](OstrelState* held) {
        std::lock_guard lock(held->mutex);
        held->run_in_progress = false;
    });
}

}  // namespace vantel
