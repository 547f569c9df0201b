// The engine WebSocket link against a real WebSocket server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/commands.hpp"
#include "engine/ws_transport.hpp"
#include "ws/test_support.hpp"
#include "ws/ws_server.hpp"

namespace vantel::testing {
namespace {

// A port on which nothing listens: bound once by the test and released.
int closed_port() {
    // Binding to port 0 lets the kernel pick a free loopback port. Closing the socket releases it,
    // so connects are refused while nothing else takes that port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // getsockname reports the port in network order, so ntohs converts it.
    return ntohs(addr.sin_port);
}

// Scenarios for the transport tests; the step kinds are those the server script handles.
const char* kScenarios = R"({
  "three": [["text", "{\"type\":\"answer.delta\",\"text_chunk\":\"a\"}"],
            ["text", "{\"type\":\"answer.delta\",\"text_chunk\":\"b\"}"],
            ["text", "{\"type\":\"session.end\"}"]],
  "noise": [["text", "this is not json"], ["binary", "7b7d"], ["text", "{\"type\":\"cache.hit\"}"]],
  "pinged": [["ping"], ["await_pong"], ["pong"], ["text", "[1,2]"]],
  "sorted": [["text", "{\"z\":1,\"a\":{\"d\":2,\"c\":3},\"z\":4,\"n\":2.5}"]],
  "partial": [["text", "7"], ["partial"]],
  "drop": [["text", "{\"k\":true}"], ["drop"]],
  "nested": [["nested", 1000000], ["nested", 3], ["nested", 512], ["nested", 513]],
  "whole": [["text", "[1]\u0000}}garbage"], ["text", "123\u0000"], ["text", "7 \u0000"], ["text", " [2] \t\r\n "],
            ["text", "[1][2]"], ["text", "{} {}"], ["text", ""], ["text", " "], ["text", "{\"k\":3}"]],
  "list_tools": [["text", "[{\"name\":\"grep\"},{\"name\":\"read\"}]"]],
  "list_variants": [["ping"], ["text", "[\"DraxeLM Pro\"]"]]
})";

// Each test starts its own server on a fresh temp dir and points the shell's WsState at it before
// the test body runs.
class WsTransport : public ::testing::Test {
protected:
    void SetUp() override {
        auto scenarios = m_dir.write("scenarios.json", kScenarios);
        m_server = std::make_unique<PythonServer>(m_dir, "ws_server.py", kWsServerScript,
                                                  std::vector<std::string>{scenarios.string(), log_path().string()});
        // base("ws") has no path, so the client opens "/".
        m_shell.state<WsState>().set(m_server->base("ws"));
    }

    std::filesystem::path log_path() const { return m_dir / "requests.log"; }

    // The lines the server logged, one per request it read; with `targets`,
    // the paths the client opened instead.
    std::vector<std::string> server_log(bool targets = false) const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(log_path()));
        for (std::string line; std::getline(in, line);) {
            // Lines starting with "target " come from handshakes; substr(7) strips that prefix.
            bool target = line.rfind("target ", 0) == 0;
            if (target == targets) lines.push_back(target ? line.substr(7) : line);
        }
        return lines;
    }

    // Runs `chat` and returns everything it pushed, with its answer as the
    // last line, in the order the shell saw them.
    std::vector<std::string> chat(const json& args) {
        // The shared_ptr keeps the promise alive for the callback, which can still run after this
        // function returns if the wait below times out.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        auto extracted = extract_args(row_named(m_commands, "chat"), args);
        // extract_args checks the arguments as the dispatcher does; std::get throws if they were
        // refused.
        async_handler(m_commands, "chat")(CommandEnv{m_shell, m_runtime}, std::get<Args>(extracted), [this, done](Reply r) {
            // The answer goes through the same shell log, so it lands after every event the chat
            // emitted.
            m_shell.note(r.ok ? "answer " + r.value : "error " + r.value);
            done->set_value();
        });
        // The 60-second bound keeps a stuck chat from hanging the suite; on timeout the log is
        // returned as it stands.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return m_shell.log();
    }

    TempDir m_dir;
    std::unique_ptr<PythonServer> m_server;
    RecordingShell m_shell;
    Runtime m_runtime{2};
    CommandRows m_commands = ws_commands();
};

// Fields are prompt, variant and session id. A missing variant becomes the default one, an empty
// one stays empty, and a missing session id is written as null. Keys come out sorted and without
// spaces.
TEST(WsRequestMessages, AreCompactWithSortedKeysAndTheDefaultVariant) {
    struct Case {
        ChatRequest request;
        std::string expected;
    } cases[] = {
        {{"hi", std::nullopt, std::nullopt}, R"({"action":"chat","prompt":"hi","session_id":null,"variant":"DraxeLM Pro"})"},
        {{"hi", std::string(), std::nullopt}, R"({"action":"chat","prompt":"hi","session_id":null,"variant":""})"},
        {{"a \"q\"\n", std::string("Mini"), std::string("s-1")},
         R"({"action":"chat","prompt":"a \"q\"\n","session_id":"s-1","variant":"Mini"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(chat_request_message(c.request), c.expected);
    // A catalogue message carries only its action.
    EXPECT_EQ(catalogue_request_message("list_tools"), R"({"action":"list_tools"})");
    EXPECT_EQ(catalogue_request_message("list_variants"), R"({"action":"list_variants"})");
}

// The page's sessionId reaches the wire as session_id, and an omitted variant becomes the default.
TEST_F(WsTransport, ChatSendsTheRequestTheServerReads) {
    chat({{"prompt", "three"}, {"sessionId", nullptr}});
    chat({{"prompt", "three"}, {"variant", ""}, {"sessionId", "s-9"}});
    EXPECT_EQ(server_log(), (std::vector<std::string>{
                                R"({"action":"chat","prompt":"three","session_id":null,"variant":"DraxeLM Pro"})",
                                R"({"action":"chat","prompt":"three","session_id":"s-9","variant":""})",
                            }));
}

// Each address opens its own path and query, including one with an upper-case scheme. An empty
// path goes out as "/", and "%20" reaches the server as written.
TEST_F(WsTransport, OpensThePathAndQueryOfTheAddress) {
    std::string base = m_server->base("ws");
    for (std::string url : {base, base + "/", base + "/engine/ws?key=a%20b", "WS://127.0.0.1:" +
                                                                              std::to_string(m_server->port()) + "/Up"}) {
        m_shell.state<WsState>().set(url);
        EXPECT_EQ(chat({{"prompt", "three"}}).back(), "answer null");
    }
    EXPECT_EQ(server_log(true), (std::vector<std::string>{"/", "/", "/engine/ws?key=a%20b", "/Up"}));
}

// Events are compared after the log length taken before each case, so all cases share one fixture.
// "noise" shows that non-JSON text and binary frames are dropped, and "pinged" that control frames
// never surface. "sorted" shows that a repeated key keeps its last value and keys come out sorted.
TEST_F(WsTransport, ChatEventSequences) {
    struct Case {
        std::string prompt;
        std::vector<std::string> expected;  // "*" matches any receive error text
    } cases[] = {
        {"three",
         {"engine://connected true", R"(vrem://event {"text_chunk":"a","type":"answer.delta"})",
          R"(vrem://event {"text_chunk":"b","type":"answer.delta"})", R"(vrem://event {"type":"session.end"})",
          "vrem://eof null", "answer null"}},
        {"noise", {"engine://connected true", R"(vrem://event {"type":"cache.hit"})", "vrem://eof null", "answer null"}},
        {"pinged", {"engine://connected true", "vrem://event [1,2]", "vrem://eof null", "answer null"}},
        {"sorted",
         {"engine://connected true", R"(vrem://event {"a":{"c":3,"d":2},"n":2.5,"z":4})", "vrem://eof null",
          "answer null"}},
        {"partial",
         {"engine://connected true", "vrem://event 7", "engine://connected false", "*", "vrem://eof null",
          "answer null"}},
        {"drop",
         {"engine://connected true", R"(vrem://event {"k":true})", "engine://connected false", "*",
          "vrem://eof null", "answer null"}},
        // A message is read whole, by its length: a value then white space
        // passes, while a NUL byte and what follows it, a second value or an
        // empty text make it no JSON text.
        {"whole",
         {"engine://connected true", "vrem://event [2]", R"(vrem://event {"k":3})", "vrem://eof null", "answer null"}},
        {"unknown prompt", {"engine://connected true", "vrem://eof null", "answer null"}},
        // Values nested too deeply to write out again safely are skipped.
        {"nested",
         {"engine://connected true", "vrem://event [[[]]]",
          "vrem://event " + std::string(512, '[') + std::string(512, ']'), "vrem://eof null", "answer null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        auto before = m_shell.log().size();
        auto lines = chat({{"prompt", c.prompt}});
        std::vector<std::string> got(lines.begin() + static_cast<long>(before), lines.end());
        // Sizes are checked first, so the index loop never reads past got.
        ASSERT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i) {
            if (c.expected[i] == "*") {
                EXPECT_EQ(got[i].rfind("vrem://error \"", 0), 0u) << got[i];
                EXPECT_GT(got[i].size(), std::string("vrem://error \"\"").size()) << got[i];
            } else {
                EXPECT_EQ(got[i], c.expected[i]);
            }
        }
    }
    // The ping was answered by the client while the chat went on.
    auto log = server_log();
    // The server logged opcode 10 with the ping's own payload, so the client answered the ping
    // with a matching pong.
    EXPECT_NE(std::find(log.begin(), log.end(), "opcode 10 are you there"), log.end());
}

// Each unusable address yields exactly two lines: connected false, then the error answer with the
// cause after a fixed prefix.
TEST_F(WsTransport, ChatThatCannotConnectPushesOnlyConnectedFalse) {
    int port = closed_port();
    struct Case {
        std::string url;
        std::string cause;  // empty: any non-empty cause
    } cases[] = {
        {"ws://127.0.0.1:" + std::to_string(port), "Connection refused"},
        {"", ""},
        {"http://127.0.0.1:" + std::to_string(port) + "/", "URL scheme not supported: http"},
        {"ws://127.0.0.1:99999", ""},
        {m_server->base("ws") + "/decline", ""},
        {m_server->base("wss"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        m_shell.state<WsState>().set(c.url);
        auto before = m_shell.log().size();
        auto lines = chat({{"prompt", "three"}});
        std::vector<std::string> got(lines.begin() + static_cast<long>(before), lines.end());
        ASSERT_EQ(got.size(), 2u) << ::testing::PrintToString(got);
        EXPECT_EQ(got[0], "engine://connected false");
        std::string prefix = "error WebSocket connect failed (" + c.url + "): ";
        // ASSERT, so substr below never runs on a reply without the prefix.
        ASSERT_EQ(got[1].rfind(prefix, 0), 0u) << got[1];
        if (c.cause.empty())
            EXPECT_GT(got[1].size(), prefix.size());
        else
            EXPECT_EQ(got[1].substr(prefix.size()), c.cause);
    }
    // The declined handshake was the only one that reached the server.
    EXPECT_EQ(server_log(true), std::vector<std::string>{"/decline"});
    // No request text was logged, so no case got past the handshake to send its chat message.
    EXPECT_TRUE(server_log().empty());
}

// A catalogue command takes the first data frame as its whole answer. A ping, pong or binary frame
// first, an immediate close or a drop gives "no response" instead of waiting for a later frame. A
// parse error is passed on after "parse failed: ".
TEST_F(WsTransport, CataloguesAnswerTheFirstMessageOrFail) {
    struct Case {
        std::string command;
        std::string scenarios;  // replaces the server's table when not empty
        bool ok;
        std::string expected;
    } cases[] = {
        {"list_tools", "", true, R"([{"name":"grep"},{"name":"read"}])"},
        {"list_variants", "", false, "no response"},  // a ping comes first
        {"list_tools", R"({"list_tools": [["binary", "5b5d"], ["text", "[]"]]})", false, "no response"},
        {"list_tools", R"({"list_tools": [["pong"], ["text", "[]"]]})", false, "no response"},
        {"list_tools", R"({"list_tools": []})", false, "no response"},  // closes at once
        {"list_tools", R"({"list_tools": [["drop"]]})", false, "no response"},
        {"list_variants", R"({"list_variants": [["text", "{\"b\":1,\"a\":[true]}"], ["text", "ignored"]]})", true,
         R"({"a":[true],"b":1})"},
        {"list_tools", R"({"list_tools": [["nested", 1000000]]})", false, "parse failed: nesting deeper than 512 levels"},
        {"list_variants", R"({"list_variants": [["text", "[1,"]]})", false,
         "parse failed: parse error at line 1, column 4: *"},
        // Read as the engine's other output is: a lone surrogate's escape as
        // U+FFFD, and a number past a double's range as a parse failure.
        {"list_tools", R"({"list_tools": [["text", "[\"a\\ud800\"]"]]})", true, "[\"a\uFFFD\"]"},
        {"list_tools", R"({"list_tools": [["text", "[1e400]"]]})", false, "parse failed: number overflow parsing '1e400'"},
        {"list_tools", R"({"list_tools": [["text", "[]\u0000[1]"]]})", false,
         "parse failed: syntax error at byte 3: a NUL byte after the value, where only white space may follow it"},
        {"list_variants", R"({"list_variants": [["text", " [\"a\"] \n"]]})", true, R"(["a"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.scenarios);
        // own holds a per-case server for cases with their own table, and lives to the end of the
        // iteration, after the call has answered.
        std::unique_ptr<PythonServer> own;
        TempDir dir;
        if (!c.scenarios.empty()) {
            auto table = dir.write("s.json", c.scenarios);
            own = std::make_unique<PythonServer>(dir, "ws_server.py", kWsServerScript,
                                                 std::vector<std::string>{table.string(), (dir / "log").string()});
            m_shell.state<WsState>().set(own->base("ws"));
        } else {
            m_shell.state<WsState>().set(m_server->base("ws"));
        }
        // json::object() supplies no arguments, which both catalogue commands accept.
        Reply reply = call(m_commands, m_shell, m_runtime, c.command, json::object());
        EXPECT_EQ(reply.ok, c.ok);
        // A trailing "*" leaves the rest of the parser's sentence open.
        if (c.expected.back() == '*')
            EXPECT_EQ(reply.value.substr(0, c.expected.size() - 1), c.expected.substr(0, c.expected.size() - 1));
        else
            EXPECT_EQ(reply.value, c.expected);
    }
    // Catalogue commands emit no events, whether they succeed or fail.
    EXPECT_TRUE(m_shell.log().empty());
}

// A refused catalogue connect reports the socket error after "connect failed: " and emits nothing.
TEST_F(WsTransport, CatalogueThatCannotConnectFails) {
    m_shell.state<WsState>().set("ws://127.0.0.1:" + std::to_string(closed_port()));
    Reply reply = call(m_commands, m_shell, m_runtime, "list_tools", json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "connect failed: Connection refused");
    EXPECT_TRUE(m_shell.log().empty());
}

// A fresh shell's WsState starts at the default address. set_engine_url stores any string as
// given, even one that is no address.
TEST_F(WsTransport, EngineUrlIsStoredUncheckedAndUsedByTheNextChat) {
    RecordingShell fresh;
    EXPECT_EQ(call(m_commands, fresh, m_runtime, "get_engine_url", json::object()).value, R"("ws://127.0.0.1:9400")");

    for (std::string url : {"", "not a url", "wss://example.invalid:1/x"}) {
        Reply set = call(m_commands, m_shell, m_runtime, "set_engine_url", {{"url", url}});
        EXPECT_TRUE(set.ok);
        EXPECT_EQ(set.value, "null");
        // json(url).dump() gives the quoted JSON form that the reply value holds.
        EXPECT_EQ(call(m_commands, m_shell, m_runtime, "get_engine_url", json::object()).value, json(url).dump());
    }
    // With an empty address the next chat cannot connect, and its error quotes the empty address
    // inside the parentheses.
    call(m_commands, m_shell, m_runtime, "set_engine_url", {{"url", ""}});
    auto lines = chat({{"prompt", "three"}});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("error WebSocket connect failed (): ", 0), 0u) << lines.back();

    // A missing url argument fails at argument extraction, and the error names the field.
    Reply missing = call(m_commands, m_shell, m_runtime, "set_engine_url", json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.value.find("url"), std::string::npos);
}

// Four chats run at once against one server, each on its own connection with its own eof.
TEST_F(WsTransport, ConcurrentChatsEachEndWithTheirOwnEof) {
    std::vector<std::future<Reply>> calls;
    for (int i = 0; i < 4; ++i)
        calls.push_back(start_call(m_commands, m_shell, m_runtime, "chat", {{"prompt", "three"}}));
    for (auto& f : calls) EXPECT_EQ(wait_answer(f).value, "null");
    auto log = m_shell.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "vrem://eof null"), 4);
    EXPECT_EQ(std::count(log.begin(), log.end(), "engine://connected true"), 4);
    // Each chat emits five lines (connected true, three events, eof), so twenty lines means no
    // chat lost or doubled an event.
    EXPECT_EQ(log.size(), 4u * 5u);
}

// A server that accepts and then stalls fails the call at the deadline it
// missed, and the error says which: the opening handshake (a listener that
// never answers it) or an answer (a server that reads the request and then
// sends nothing).
TEST_F(WsTransport, AStallingServerMeetsTheDeadlines) {
    // This socket listens but is never accepted from: the kernel completes the TCP connect, yet
    // nothing answers the handshake.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string silent = "ws://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    TempDir dir;
    auto table = dir.write("s.json", R"({"list_tools": [["hang"]], "stall": [["text", "{\"k\":1}"], ["hang"]]})");
    PythonServer stalling(dir, "ws_server.py", kWsServerScript,
                          std::vector<std::string>{table.string(), (dir / "log").string()});
    // As the expected errors show, the first value bounds the handshake and the second the wait
    // for an answer, both in milliseconds.
    m_shell.state<WsState>().set_deadlines({300, 400});

    m_shell.state<WsState>().set(silent);
    Reply reply = call(m_commands, m_shell, m_runtime, "list_tools", json::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "connect failed: WebSocket handshake timed out after 300 ms");
    // A chat to the silent listener fails the same way and emits connected false first.
    auto lines = chat({{"prompt", "three"}});
    EXPECT_EQ(lines, (std::vector<std::string>{"engine://connected false",
                                               "error WebSocket connect failed (" + silent +
                                                   "): WebSocket handshake timed out after 300 ms"}));

    // The stalling server completes the handshake and then hangs in each scenario.
    m_shell.state<WsState>().set(stalling.base("ws"));
    reply = call(m_commands, m_shell, m_runtime, "list_tools", json::object());
    EXPECT_FALSE(reply.ok);
    // The list_tools scenario hangs before sending any frame, so the answer deadline expires.
    EXPECT_EQ(reply.value, "no response: no answer from the server within 400 ms");
    auto before = m_shell.log().size();
    lines = chat({{"prompt", "stall"}});
    std::vector<std::string> got(lines.begin() + static_cast<long>(before), lines.end());
    // After one event the stall trips the answer deadline. The chat reports it as an error event,
    // then eof and a null answer, as for a dropped connection.
    EXPECT_EQ(got, (std::vector<std::string>{"engine://connected true", R"(vrem://event {"k":1})",
                                             "engine://connected false",
                                             R"(vrem://error "no answer from the server within 400 ms")",
                                             "vrem://eof null", "answer null"}));
    ::close(listener);
}

}  // namespace
}  // namespace vantel::testing
