// The running engine child, shared by the chat and abort commands.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace vantel {

struct OstrelState {
    std::mutex mutex;
    std::optional<std::uint32_t> active_pid;
};

}  // namespace vantel
