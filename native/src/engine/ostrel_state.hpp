// The running engine child, shared by the chat and abort commands.
#pragma once

#include <condition_variable>
#include <cstdint>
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
};

}  // namespace vantel
