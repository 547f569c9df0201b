#include "engine/ws_client.hpp"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/url_view.hpp>

#include "base/web_url.hpp"
#include "engine/ws_state.hpp"

namespace vantel {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// An end of the byte stream without the closing handshake is a failure of the
// link, and deserves a clearer text than the bare end-of-file.
std::string receive_error_text(const beast::error_code& ec) {
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
        return "connection closed without a closing handshake";
    return ec.message();
}

template <class Stream>
class Link final : public WsConnection {
public:
    template <class... Init>
    explicit Link(Init&&... init) : m_ws(std::forward<Init>(init)...) {
        m_ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::close) {
                m_close_seen = true;
                return;
            }
            if (!m_stop_at_control) return;
            m_control_seen = true;
            // Closing the socket ends the receive that is under way, whatever
            // the client meant to do next.
            beast::error_code ignored;
            beast::get_lowest_layer(m_ws).socket().close(ignored);
        });
    }

    websocket::stream<Stream>& ws() { return m_ws; }

    asio::awaitable<std::optional<std::string>> send_text(std::string text) override {
        m_ws.text(true);
        auto [ec, n] = co_await m_ws.async_write(asio::buffer(text), kAwait);
        if (ec) co_return ec.message();
        co_return std::nullopt;
    }

    asio::awaitable<WsIncoming> receive(int answer_ms, bool stop_at_control) override {
        m_stop_at_control = stop_at_control;
        m_control_seen = false;
        // The deadline closes the socket, which ends the read under way; the
        // watch is told when the read ended first, since a wait that already
        // fired may still be on its way.
        struct Watch {
            bool done = false;
            bool fired = false;
        };
        auto watch = std::make_shared<Watch>();
        asio::steady_timer deadline(m_ws.get_executor());
        deadline.expires_after(std::chrono::milliseconds(answer_ms));
        deadline.async_wait([this, watch](const beast::error_code& ec) {
            if (ec || watch->done) return;
            watch->fired = true;
            beast::error_code ignored;
            beast::get_lowest_layer(m_ws).socket().close(ignored);
        });
        beast::flat_buffer buffer;
        auto [ec, n] = co_await m_ws.async_read(buffer, kAwait);
        watch->done = true;
        deadline.cancel();
        if (watch->fired)
            co_return WsIncoming{WsIncoming::Kind::TimedOut,
                                 "no answer from the server within " + deadline_text(answer_ms)};
        if (m_control_seen) co_return WsIncoming{WsIncoming::Kind::Control, {}};
        // Once the server's closing message has arrived, a failure while the
        // connection is torn down (a TLS peer that skips its close notice)
        // does not undo that the stream ended properly.
        if (ec == websocket::error::closed || (ec && m_close_seen)) co_return WsIncoming{WsIncoming::Kind::Closed, {}};
        if (ec) co_return WsIncoming{WsIncoming::Kind::Error, receive_error_text(ec)};
        auto kind = m_ws.got_text() ? WsIncoming::Kind::Text : WsIncoming::Kind::Binary;
        co_return WsIncoming{kind, beast::buffers_to_string(buffer.data())};
    }

    void drop() override {
        beast::error_code ignored;
        beast::get_lowest_layer(m_ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(m_ws).socket().close(ignored);
    }

private:
    websocket::stream<Stream> m_ws;
    bool m_stop_at_control = false;
    bool m_control_seen = false;
    bool m_close_seen = false;
};

using PlainLink = Link<beast::tcp_stream>;
using TlsLink = Link<asio::ssl::stream<beast::tcp_stream>>;

struct Target {
    bool tls = false;
    std::string host;         // for the resolver and the certificate check
    std::string port;
    std::string host_header;  // host, and port when not the default
    std::string resource;     // path and query
};

std::variant<Target, std::string> target_of(const std::string& url) {
    auto parsed = parse_web_url(url);
    if (auto* error = std::get_if<std::string>(&parsed)) return "invalid URL: " + *error;
    const WebUrl& web = std::get<WebUrl>(parsed);
    if (web.scheme != "ws" && web.scheme != "wss") return "URL scheme not supported: " + web.scheme;
    boost::urls::url_view view(web.rfc3986);
    Target target;
    target.tls = web.scheme == "wss";
    target.host = view.host_address();
    target.port = view.has_port() ? std::string(view.port()) : (target.tls ? "443" : "80");
    target.host_header = view.encoded_host_and_port();
    target.resource = view.encoded_target();
    if (target.resource.empty()) target.resource = "/";
    return target;
}

bool is_ip_literal(const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// The error of one step of the opening: a missed deadline says which.
std::string open_error_text(const beast::error_code& ec, int handshake_ms) {
    if (ec == beast::error::timeout) return "WebSocket handshake timed out after " + deadline_text(handshake_ms);
    return ec.message();
}

}  // namespace

std::string deadline_text(int ms) {
    if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

asio::awaitable<std::variant<std::unique_ptr<WsConnection>, std::string>> WsConnection::open(
    asio::any_io_executor executor, std::string url, int handshake_ms) {
    auto aimed = target_of(url);
    if (auto* error = std::get_if<std::string>(&aimed)) co_return *error;
    const Target& target = std::get<Target>(aimed);

    tcp::resolver resolver(executor);
    auto [resolve_ec, endpoints] = co_await resolver.async_resolve(target.host, target.port, kAwait);
    if (resolve_ec) co_return resolve_ec.message();

    // One deadline covers the whole opening: the stream's own timer through
    // the connect and the TLS handshake, then the WebSocket stream's
    // handshake timeout for what is left of it.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(handshake_ms);
    auto hand_over = [until](auto& ws) {
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout limits = websocket::stream_base::timeout::suggested(beast::role_type::client);
        limits.handshake_timeout = std::max(std::chrono::steady_clock::duration::zero(),
                                            until - std::chrono::steady_clock::now());
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        ws.set_option(limits);
    };

    if (!target.tls) {
        auto link = std::make_unique<PlainLink>(executor);
        beast::get_lowest_layer(link->ws()).expires_at(until);
        auto [ec, ep] = co_await beast::get_lowest_layer(link->ws()).async_connect(endpoints, kAwait);
        if (ec) co_return open_error_text(ec, handshake_ms);
        hand_over(link->ws());
        auto [hs] = co_await link->ws().async_handshake(target.host_header, target.resource, kAwait);
        if (hs) co_return open_error_text(hs, handshake_ms);
        co_return std::unique_ptr<WsConnection>(std::move(link));
    }

    // The system's trust store decides, and the certificate must name the host.
    asio::ssl::context tls(asio::ssl::context::tls_client);
    beast::error_code tls_ec;
    tls.set_default_verify_paths(tls_ec);
    if (tls_ec) co_return tls_ec.message();
    tls.set_verify_mode(asio::ssl::verify_peer);
    auto link = std::make_unique<TlsLink>(executor, tls);
    auto& stream = link->ws().next_layer();
    stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
    if (!is_ip_literal(target.host) && !SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()))
        co_return std::string("could not set the TLS server name");
    beast::get_lowest_layer(link->ws()).expires_at(until);
    auto [ec, ep] = co_await beast::get_lowest_layer(link->ws()).async_connect(endpoints, kAwait);
    if (ec) co_return open_error_text(ec, handshake_ms);
    auto [tls_hs] = co_await stream.async_handshake(asio::ssl::stream_base::client, kAwait);
    if (tls_hs) co_return open_error_text(tls_hs, handshake_ms);
    hand_over(link->ws());
    auto [hs] = co_await link->ws().async_handshake(target.host_header, target.resource, kAwait);
    if (hs) co_return open_error_text(hs, handshake_ms);
    co_return std::unique_ptr<WsConnection>(std::move(link));
}

}  // namespace vantel
