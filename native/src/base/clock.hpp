// The wall clock as the program writes it down: the store's times and the
// names of a chat run's thinking blocks read the same clock in the same unit.
#pragma once

#include <chrono>
#include <cstdint>

namespace vantel {

// The current UTC time in whole milliseconds since the Unix epoch.
inline std::int64_t epoch_ms_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vantel
