// The running engine child, shared by the chat and abort commands.
#pragma once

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
    // The most recently started engine child, absent when none.
    std::optional<std::uint32_t> active_pid;
};

}  // namespace vantel
