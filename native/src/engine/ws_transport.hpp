// The engine WebSocket transport: one connection per call, a streamed chat
// relayed as vrem events, and the one-shot tool and variant catalogues.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/reply.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "engine/ws_state.hpp"

namespace vantel {

inline constexpr const char* kDefaultVariant = "DraxeLM Pro";

struct ChatRequest {
    std::string prompt;
    std::optional<std::string> variant;
    std::optional<std::string> session_id;
};

// The request messages, compact JSON with sorted keys.
std::string chat_request_message(const ChatRequest& request);
std::string catalogue_request_message(std::string_view action);

// Streams one chat: pushes "engine://connected", the server's JSON messages on
// "vrem://event" and a final "vrem://eof", then answers. Returns at once.
void ws_chat(ShellHandle& shell, Runtime& runtime, WsState& state, ChatRequest request, Answer answer);

// Sends the catalogue request named `action` and answers with the server's
// first message as JSON. Returns at once.
void ws_catalogue(Runtime& runtime, WsState& state, std::string action, Answer answer);

}  // namespace vantel
