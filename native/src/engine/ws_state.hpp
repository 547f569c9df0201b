// The engine WebSocket address, shared by the WebSocket commands.
#pragma once

#include <mutex>
#include <string>

namespace vantel {

inline constexpr const char* kDefaultEngineUrl = "ws://127.0.0.1:9400";

struct WsState {
    // Taken only to copy or replace the address.
    std::mutex mutex;
    std::string url = kDefaultEngineUrl;
};

}  // namespace vantel
