// Throughput of the engine WebSocket link: a local server streams small JSON
// messages to one `chat` call, which parses each one and pushes it as an event.
// Prints messages per second and megabytes per second, from the call to its
// answer. `--quick` streams few enough messages to finish in about a second.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "engine/commands.hpp"
#include "engine/ws_state.hpp"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// Counts pushed events; the link's cost is what is measured, not a page's.
class CountingShell final : public vantel::ShellHandle {
public:
    // Registers a WsState before anything reads it, so the chat handler can find the server
    // address set below.
    CountingShell() { m_states.manage(std::make_shared<vantel::WsState>()); }
    void emit(std::string_view event, std::string payload, std::function<void()> on_settled) override {
        if (event == "vrem://event") {
            ++events;
            bytes += payload.size();
        }
        if (on_settled) on_settled();
    }
    vantel::PathOrError app_data_dir() override { return {{}, "none"}; }
    bool window_exists(const std::string&) override { return false; }
    std::optional<std::string> close_window(const std::string&) override { return "none"; }
    std::optional<std::string> create_page_window(const vantel::PageWindowSpec&) override { return "none"; }
    std::optional<std::string> open_with_system(const std::string&) override { return "none"; }
    vantel::StateRegistry& states() override { return m_states; }

    std::atomic<long> events{0};
    std::atomic<long> bytes{0};

private:
    vantel::StateRegistry m_states;
};

}  // namespace

int main(int argc, char** argv) {
    // Only the first argument is checked; any other argument runs the full million messages.
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const long messages = quick ? 50'000 : 1'000'000;

    asio::io_context server_io;
    // Port 0 lets the system pick a free port, which is read back before the server thread starts.
    tcp::acceptor acceptor(server_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    int port = acceptor.local_endpoint().port();
    std::thread server([&] {
        tcp::socket socket(server_io);
        // Accepts exactly one connection and reads one request, the chat call's prompt. It then
        // streams every message as a text frame.
        acceptor.accept(socket);
        websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept();
        boost::beast::flat_buffer request;
        ws.read(request);
        ws.text(true);
        for (long i = 0; i < messages; ++i) {
            // For example, i = 7 gives {"type":"answer.delta","text_chunk":"token 7"}.
            std::string text = R"({"type":"answer.delta","text_chunk":"token )" + std::to_string(i) + R"("})";
            ws.write(asio::buffer(text));
        }
        // After closing, the server keeps reading until an error ends the stream, so the client's
        // close reply is taken and the join below returns.
        ws.close(websocket::close_code::normal);
        boost::beast::error_code ec;
        while (!ec) ws.read(request, ec);
    });

    CountingShell shell;
    shell.state<vantel::WsState>().set("ws://127.0.0.1:" + std::to_string(port));
    vantel::Runtime runtime(2);
    vantel::CommandRows commands = vantel::ws_commands();
    const vantel::CommandRow& chat = *vantel::find_row(commands, "chat");
    // extract_args returns a variant, and std::get throws if it holds anything other than Args.
    auto args = std::get<vantel::Args>(vantel::extract_args(chat, vantel::json{{"prompt", "bench"}}));

    std::promise<vantel::Reply> answered;
    // The clock covers connecting and the handshake too, and it stops when the answer arrives.
    auto start = std::chrono::steady_clock::now();
    std::get<vantel::AsyncHandler>(chat.handler)(vantel::CommandEnv{shell, runtime}, args,
                                                 [&](vantel::Reply reply) { answered.set_value(std::move(reply)); });
    // Blocks until the handler answers. A second answer would make set_value throw.
    vantel::Reply reply = answered.get_future().get();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The join comes after timing, so the server's shutdown is not measured.
    server.join();

    // Fails if the reply is not ok or if any message was not counted as an event.
    if (!reply.ok || shell.events != messages) {
        std::fprintf(stderr, "ws_relay_bench: %s, %ld of %ld events\n", reply.value.c_str(), shell.events.load(),
                     messages);
        return 1;
    }
    std::printf("ws relay: %ld messages in %.3f s: %.0f messages/s, %.1f MB/s of event payload\n", messages, seconds,
                messages / seconds, shell.bytes / seconds / 1e6);
    return 0;
}
