// The single terminal session's shared state.
#pragma once

#include <cstdint>
#include <mutex>

namespace vantel {

struct PtyState {
    std::mutex session_mutex;
    std::uint64_t session = 0;
};

}  // namespace vantel
