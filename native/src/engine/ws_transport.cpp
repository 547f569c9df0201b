/*
 * Builds the JSON request messages and runs each WebSocket call as a coroutine on a strand of its
 * own in the runtime's pool. ws_chat and ws_catalogue spawn chat_exchange and catalogue_exchange.
 * Each exchange reads the URL and deadlines from WsState, opens a connection, sends one request
 * and reads replies. The chat exchange relays each JSON text message to the shell until the server
 * closes or a receive fails, then pushes end of stream and answers null. The catalogue exchange
 * answers with the first message parsed as JSON, and a coroutine that throws still answers through
 * answer_on_throw.
 */
#include "engine/ws_transport.hpp"

#include <exception>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "engine/events.hpp"
#include "engine/json_text.hpp"
#include "engine/ws_client.hpp"

namespace vantel {

namespace asio = boost::asio;

std::string chat_request_message(const ChatRequest& request) {
    json message;
    message["action"] = "chat";
    message["prompt"] = request.prompt;
    // A missing session id is sent as JSON null rather than left out, so the key is always
    // present.
    message["session_id"] = request.session_id ? json(*request.session_id) : json(nullptr);
    message["variant"] = request.variant.value_or(kDefaultVariant);
    return to_text(message);
}

std::string catalogue_request_message(std::string_view action) {
    json message;
    message["action"] = action;
    return to_text(message);
}

namespace {

// Each call gets a strand of its own, so its connection's operations never
// run on two pool threads at once.
asio::any_io_executor call_executor(Runtime& runtime) { return asio::make_strand(runtime.io()); }

// A coroutine that ends in an exception still answers its call.
auto answer_on_throw(Answer answer) {
    // A coroutine that ends normally hands the handler a null exception_ptr, so only a failure
    // answers here.
    return [answer = std::move(answer)](std::exception_ptr failure) {
        if (failure) answer(internal_error(failure));
    };
}

asio::awaitable<void> chat_exchange(ShellHandle& shell, WsState& state, ChatRequest request, Answer answer) {
    // URL and deadlines are copied once, so a change to WsState during the call affects only later
    // calls.
    std::string url = state.get();
    WsDeadlines deadlines = state.deadlines();
    auto executor = co_await asio::this_coro::executor;
    auto opened = co_await WsConnection::open(executor, url, deadlines.handshake_ms);
    if (auto* error = std::get_if<std::string>(&opened)) {
        // The page hears it is disconnected even though no connection was ever made.
        shell.emit(kConnectedChannel, json(false));
        answer(Reply::failure("WebSocket connect failed (" + url + "): " + *error));
        co_return;
    }
    auto connection = std::move(std::get<std::unique_ptr<WsConnection>>(opened));
    shell.emit(kConnectedChannel, json(true));
    if (auto error = co_await connection->send_text(chat_request_message(request))) {
        connection->drop();
        answer(Reply::failure("send failed: " + *error));
        co_return;
    }
    // Only Closed, Error and TimedOut end the loop. Each receive gets the full answer_ms again, so
    // a chat that keeps streaming can run far longer than one deadline.
    for (bool open = true; open;) {
        WsIncoming incoming = co_await connection->receive(deadlines.answer_ms);
        switch (incoming.kind) {
            case WsIncoming::Kind::Text: {
                // A message that is not JSON is the server's noise, not a failure,
                // and so is one nested too deeply to write out again.
                json value = parse_json_value(incoming.data, nullptr, kMaxWsMessageDepth);
                if (!value.is_discarded()) shell.emit(kEventChannel, value);
                break;
            }
            case WsIncoming::Kind::Binary:
            case WsIncoming::Kind::Control:
                break;
            case WsIncoming::Kind::Closed:
                open = false;
                break;
            case WsIncoming::Kind::Error:
            case WsIncoming::Kind::TimedOut:
                // Error and TimedOut report the disconnect and carry incoming.data on the error
                // channel, then still fall through to the eof below.
                shell.emit(kConnectedChannel, json(false));
                shell.emit(kErrorChannel, json(incoming.data));
                open = false;
                break;
        }
    }
    // End of stream is pushed on close, error and timeout alike, but not when the connect or the
    // send failed.
    shell.emit(kEofChannel, json(nullptr));
    connection->drop();
    answer(Reply::null());
}

// The parser's own description, without the library's error-id prefix.
std::string parse_error_text(std::string text) {
    // Strips a leading bracketed id: "[id] message" becomes "message". Text with no "] " after its
    // bracket is kept whole.
    if (!text.empty() && text[0] == '[') {
        size_t end = text.find("] ");
        if (end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

asio::awaitable<void> catalogue_exchange(WsState& state, std::string action, Answer answer) {
    std::string url = state.get();
    WsDeadlines deadlines = state.deadlines();
    auto executor = co_await asio::this_coro::executor;
    auto opened = co_await WsConnection::open(executor, url, deadlines.handshake_ms);
    if (auto* error = std::get_if<std::string>(&opened)) {
        answer(Reply::failure("connect failed: " + *error));
        co_return;
    }
    auto connection = std::move(std::get<std::unique_ptr<WsConnection>>(opened));
    if (auto error = co_await connection->send_text(catalogue_request_message(action))) {
        connection->drop();
        answer(Reply::failure("send failed: " + *error));
        co_return;
    }
    WsIncoming incoming = co_await connection->receive(deadlines.answer_ms, /*stop_at_control=*/true);
    // Only the first message counts, so the connection is dropped before that message is judged.
    connection->drop();
    // A timeout keeps the deadline text the connection gave. A close, an error or a non-text
    // message all answer a plain "no response".
    if (incoming.kind == WsIncoming::Kind::TimedOut) {
        answer(Reply::failure("no response: " + incoming.data));
        co_return;
    }
    if (incoming.kind != WsIncoming::Kind::Text) {
        answer(Reply::failure("no response"));
        co_return;
    }
    // Refused before parsing: writing such a value out again recurses once per
    // level, and a server's message is not trusted to stay shallow.
    if (!nesting_within_limit(incoming.data, kMaxWsMessageDepth)) {
        answer(Reply::failure("parse failed: nesting deeper than " + std::to_string(kMaxWsMessageDepth) + " levels"));
        co_return;
    }
    // Read as every other text from outside is read.
    std::string parse_error;
    json value = parse_json_value(incoming.data, &parse_error, kMaxWsMessageDepth);
    if (value.is_discarded()) {
        answer(Reply::failure("parse failed: " + parse_error_text(std::move(parse_error))));
        co_return;
    }
    answer(Reply::success(value));
}

}  // namespace

void ws_chat(ShellHandle& shell, Runtime& runtime, WsState& state, ChatRequest request, Answer answer) {
    auto executor = call_executor(runtime);
    // The answer is copied into both the coroutine and the throw handler, so either one can reply.
    asio::co_spawn(executor, chat_exchange(shell, state, std::move(request), answer), answer_on_throw(answer));
}

void ws_catalogue(Runtime& runtime, WsState& state, std::string action, Answer answer) {
    auto executor = call_executor(runtime);
    asio::co_spawn(executor, catalogue_exchange(state, std::move(action), answer), answer_on_throw(answer));
}

}  // namespace vantel
