// The WebSocket link over TLS, and through the headless harness as the page
// would drive it.
#include <cstdlib>
#include <sstream>

#include "engine/commands.hpp"
#include "engine/ws_transport.hpp"
#include "ws/test_support.hpp"
#include "ws/ws_server.hpp"

namespace vantel::testing {
namespace {

// Scenario table for the Python server: each key is a chat prompt or catalogue action, and each
// step is a frame sent in order before the server closes.
const char* kScenarios = R"({
  "three": [["text", "{\"n\":1}"], ["text", "{\"n\":2}"], ["text", "{\"n\":3}"]],
  "list_tools": [["text", "[\"grep\"]"]]
})";

// A self-signed certificate made with the openssl tool, naming `names`.
bool make_certificate(const TempDir& dir, const std::string& stem, const std::string& names) {
    // The openssl command makes a P-256 key with no passphrase and a self-signed certificate valid
    // for two days, written as stem.key and stem.pem in the temp dir with the given
    // subjectAltName. All output is discarded, so only the exit status reports success.
    std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                          "/CN=vantel-test -keyout '" + (dir / (stem + ".key")).string() + "' -out '" +
                          (dir / (stem + ".pem")).string() + "' -addext 'subjectAltName=" + names + "' >/dev/null 2>&1";
    // std::system returns the shell's status, which is zero only when openssl ran and succeeded.
    return std::system(command.c_str()) == 0;
}

// Each test gets a fresh temp dir with its certificates and scenario table, a recording shell, a
// Runtime built with 2, and the WebSocket command rows.
class WsOverTls : public ::testing::Test {
protected:
    // "good" names both the loopback address and localhost, "other" names only a host the tests
    // never dial, and "ip-only" names the address but not localhost. Without openssl the test is
    // skipped rather than failed.
    void SetUp() override {
        if (!make_certificate(m_dir, "good", "IP:127.0.0.1,DNS:localhost") ||
            !make_certificate(m_dir, "other", "DNS:other.invalid") ||
            !make_certificate(m_dir, "ip-only", "IP:127.0.0.1"))
            GTEST_SKIP() << "the openssl tool is needed to make test certificates";
        m_table = m_dir.write("scenarios.json", kScenarios).string();
    }

    // SSL_CERT_FILE is process-wide, so it is cleared after every test to keep one test's trust
    // from reaching the next.
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    // Passing the certificate and key as the third and fourth script arguments makes the server
    // wrap every connection in TLS.
    std::unique_ptr<PythonServer> serve(const std::string& stem) {
        return std::make_unique<PythonServer>(
            m_dir, "ws_server.py", kWsServerScript,
            std::vector<std::string>{m_table, (m_dir / "log").string(), (m_dir / (stem + ".pem")).string(),
                                     (m_dir / (stem + ".key")).string()});
    }

    // Trusts only `stem`'s certificate, as the system's trust store would.
    void trust(const std::string& stem) { ::setenv("SSL_CERT_FILE", (m_dir / (stem + ".pem")).c_str(), 1); }

    TempDir m_dir;
    std::string m_table;
    RecordingShell m_shell;
    Runtime m_runtime{2};
    CommandRows m_commands = ws_commands();
};

TEST_F(WsOverTls, ChatsWithATrustedServer) {
    auto server = serve("good");
    trust("good");
    // The same server is dialled by address and by name, which works because the "good"
    // certificate lists both.
    for (std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        std::string url = "wss://" + host + ":" + std::to_string(server->port()) + "/";
        // WsState holds the engine address that chat and list_tools connect to.
        m_shell.state<WsState>().set(url);
        // A successful chat answers null; its events go to the shell log instead of the reply.
        EXPECT_EQ(call(m_commands, m_shell, m_runtime, "chat", {{"prompt", "three"}}).value, "null");
        EXPECT_EQ(call(m_commands, m_shell, m_runtime, "list_tools", json::object()).value, R"(["grep"])");
    }
    auto log = m_shell.log();
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5),
              (std::vector<std::string>{"engine://connected true", R"(vrem://event {"n":1})", R"(vrem://event {"n":2})",
                                        R"(vrem://event {"n":3})", "vrem://eof null"}));
}

// Each case must fail at certificate verification, whether the issuer is untrusted or the
// certificate does not name the host that was dialled.
TEST_F(WsOverTls, RefusesCertificatesItCannotVerify) {
    struct Case {
        std::string served;
        std::string trusted;  // empty: the system's own store
        std::string host;
    } cases[] = {
        {"good", "", "127.0.0.1"},           // self-signed, trusted by nobody
        {"other", "other", "127.0.0.1"},     // trusted, but issued for another name
        {"ip-only", "ip-only", "localhost"}, // trusted, names the address but not the host name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served + " " + c.trusted + " " + c.host);
        auto server = serve(c.served);
        // An empty stem leaves only the system store, which does not hold the self-signed test
        // certificate.
        if (c.trusted.empty())
            ::unsetenv("SSL_CERT_FILE");
        else
            trust(c.trusted);
        // No trailing slash here: the error quotes the address exactly as it was set.
        std::string url = "wss://" + c.host + ":" + std::to_string(server->port());
        m_shell.state<WsState>().set(url);
        // The log length before the call, so only this case's lines are checked.
        size_t before = m_shell.log().size();
        Reply reply = call(m_commands, m_shell, m_runtime, "chat", {{"prompt", "three"}});
        EXPECT_FALSE(reply.ok);
        // rfind(prefix, 0) == 0 tests that the reply starts with the prefix.
        EXPECT_EQ(reply.value.rfind("WebSocket connect failed (" + url + "): ", 0), 0u) << reply.value;
        EXPECT_NE(reply.value.find("certificate verify failed"), std::string::npos) << reply.value;
        auto log = m_shell.log();
        EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(before), log.end()),
                  std::vector<std::string>{"engine://connected false"});
        // A catalogue command reports the same TLS failure under its own shorter "connect failed:
        // " prefix.
        Reply tools = call(m_commands, m_shell, m_runtime, "list_tools", json::object());
        EXPECT_EQ(tools.value.rfind("connect failed: ", 0), 0u) << tools.value;
        EXPECT_NE(tools.value.find("certificate verify failed"), std::string::npos) << tools.value;
    }
}

// The harness as a child process, fed and read one line at a time.
class Bridge {
public:
    // VANTEL_BRIDGE_BIN runs with XDG_DATA_HOME and HOME pointing at the test's dir, so anything
    // it stores stays there, and its stderr shows in the test output.
    explicit Bridge(const TempDir& data) {
        SpawnOptions options;
        options.argv = {VANTEL_BRIDGE_BIN};
        options.set_env = {{"XDG_DATA_HOME", data.path().string()}, {"HOME", data.path().string()}};
        options.err = Stdio::Inherit;
        auto started = spawn_child(options);
        if (auto* error = std::get_if<std::string>(&started)) ADD_FAILURE() << *error;
        else m_child = std::get<Child>(started);
    }
    // Closing stdin first lets the harness see end of input and exit, so waitpid can reap it; only
    // then is its stdout closed.
    ~Bridge() {
        close_fd(m_child.stdin_fd);
        if (m_child.pid > 0) ::waitpid(m_child.pid, nullptr, 0);
        close_fd(m_child.stdout_fd);
    }

    // One compact JSON request per line; a short write fails the test.
    void send(const json& request) {
        std::string line = request.dump() + "\n";
        ASSERT_EQ(::write(m_child.stdin_fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // Reads byte by byte up to a newline, which is dropped. At end of output it returns what was
    // read, possibly nothing.
    std::string read_line() {
        std::string line;
        char c;
        while (::read(m_child.stdout_fd, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    // Ends the input and returns every line printed after it.
    std::vector<std::string> finish() {
        close_fd(m_child.stdin_fd);
        std::vector<std::string> lines;
        // An empty line stands for end of output, so the loop stops there.
        for (std::string line = read_line(); !line.empty(); line = read_line()) lines.push_back(line);
        return lines;
    }

private:
    Child m_child;
};

// The harness prints events as they arrive, and prints the reply to request 2 only after the eof
// event.
TEST(WsThroughTheBridge, AnswersTheChatAfterItsLastEvent) {
    TempDir dir;
    auto table = dir.write("scenarios.json", kScenarios);
    PythonServer server(dir, "ws_server.py", kWsServerScript,
                        std::vector<std::string>{table.string(), (dir / "log").string()});
    Bridge bridge(dir);
    // server.base("ws") carries no path; set_engine_url answers ok with null.
    bridge.send({{"id", 1}, {"cmd", "set_engine_url"}, {"args", {{"url", server.base("ws")}}}});
    EXPECT_EQ(bridge.read_line(), R"({"id":1,"ok":null})");
    // A null variant is accepted in the arguments.
    bridge.send({{"id", 2}, {"cmd", "chat"}, {"args", {{"prompt", "three"}, {"variant", nullptr}}}});
    EXPECT_EQ(bridge.finish(), (std::vector<std::string>{
                                   R"({"event":"engine://connected","payload":true})",
                                   R"({"event":"vrem://event","payload":{"n":1}})",
                                   R"({"event":"vrem://event","payload":{"n":2}})",
                                   R"({"event":"vrem://event","payload":{"n":3}})",
                                   R"({"event":"vrem://eof","payload":null})",
                                   R"({"id":2,"ok":null})",
                               }));
}

// An address set in one run does not carry over: a second harness on the same data dir reports the
// default again.
TEST(WsThroughTheBridge, EveryStartBeginsWithTheDefaultAddress) {
    TempDir dir;
    {
        // The inner scope destroys the first harness, closing its input and reaping it, before the
        // second one starts.
        Bridge first(dir);
        first.send({{"id", 1}, {"cmd", "set_engine_url"}, {"args", {{"url", "ws://127.0.0.1:1/other"}}}});
        EXPECT_EQ(first.read_line(), R"({"id":1,"ok":null})");
        first.send({{"id", 2}, {"cmd", "get_engine_url"}});
        EXPECT_EQ(first.read_line(), R"({"id":2,"ok":"ws://127.0.0.1:1/other"})");
    }
    Bridge second(dir);
    second.send({{"id", 1}, {"cmd", "get_engine_url"}});
    EXPECT_EQ(second.finish(), std::vector<std::string>{R"({"id":1,"ok":"ws://127.0.0.1:9400"})"});
}

}  // namespace
}  // namespace vantel::testing
