// A WebSocket client connection for the engine link: open (TLS with
// certificate and host-name checks for "wss"), send one text message, receive
// whole messages, drop. Every operation is a coroutine on the connection's
// executor; a connection is used by one coroutine at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace vantel {

struct WsIncoming {
    enum class Kind {
        Text,
        Binary,
        Control,  // a ping or pong, seen only when asked to stop at one
        Closed,   // the server's closing message
        Error,    // `data` holds the error text
        TimedOut, // no message within the deadline; `data` says so
    };
    Kind kind;
    std::string data;
};

class WsConnection {
public:
    virtual ~WsConnection() = default;

    // Connects to `url` ("ws" or "wss" addresses) and completes the opening
    // handshake within `handshake_ms`; returns the connection or the error
    // text.
    static boost::asio::awaitable<std::variant<std::unique_ptr<WsConnection>, std::string>> open(
        boost::asio::any_io_executor executor, std::string url, int handshake_ms);

    // Sends one text message, flushed; returns the error text on failure.
    virtual boost::asio::awaitable<std::optional<std::string>> send_text(std::string text) = 0;

    // Receives the next whole message. Pings are answered by the client
    // itself; with `stop_at_control` a ping or pong arriving first ends the
    // receive as `Control` and the connection is then unusable. A message
    // that has not come within `answer_ms` ends it as `TimedOut`, and the
    // connection is then unusable too.
    virtual boost::asio::awaitable<WsIncoming> receive(int answer_ms, bool stop_at_control = false) = 0;

    // Drops the connection at once, without a closing message.
    virtual void drop() = 0;
};

}  // namespace vantel
