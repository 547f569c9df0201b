// The embeddability probe: its header rules as a table, and whole probes
// against a real HTTP server on 127.0.0.1.
#include <cstdlib>
#include <sstream>

#include "workspace/commands.hpp"
#include "workspace/http_server.hpp"
#include "workspace/probe.hpp"
#include "ws/test_support.hpp"

namespace vantel::testing {
namespace {

using Opt = std::optional<std::string>;

// X-Frame-Options decides first. Case and a leading tab do not matter, DENY outranks SAMEORIGIN in
// a list, and ALLOW-FROM does not block. A value holding a byte such as 0xE9 or 0x01 is passed
// over as if absent, and so is such a CSP header. In frame-ancestors, an empty list, or one
// holding 'none' or 'self', blocks and is quoted lowercased in the reason. Any other list, and a
// policy without the directive, allows.
TEST(ProbeFraming, DecidesByXFrameOptionsThenFrameAncestors) {
    struct Case {
        Opt xfo;
        Opt csp;
        bool embeddable;
        std::string reason;
    } cases[] = {
        {std::nullopt, std::nullopt, true, "ok"},
        {"DENY", "frame-ancestors *", false, "X-Frame-Options: DENY"},
        {"deny", std::nullopt, false, "X-Frame-Options: DENY"},
        {"Deny", std::nullopt, false, "X-Frame-Options: DENY"},
        {"SAMEORIGIN", std::nullopt, false, "X-Frame-Options: SAMEORIGIN"},
        {"sameorigin, DENY", std::nullopt, false, "X-Frame-Options: DENY"},
        {"\tDENY", std::nullopt, false, "X-Frame-Options: DENY"},
        {"ALLOW-FROM https://a.example", std::nullopt, true, "ok"},
        {"ALLOW-FROM https://a.example", "frame-ancestors 'none'", false, "CSP frame-ancestors: 'none'"},
        {"DENY\xE9", std::nullopt, true, "ok"},
        {"DENY\x01", "frame-ancestors 'self'", false, "CSP frame-ancestors: 'self'"},
        {std::nullopt, "default-src 'self'; frame-ancestors 'self' https://Trusted.example; script-src 'none'",
         false, "CSP frame-ancestors: 'self' https://trusted.example"},
        {std::nullopt, "frame-ancestors *", true, "ok"},
        {std::nullopt, "frame-ancestors https://*.example.com", true, "ok"},
        {std::nullopt, "frame-ancestors vantel://app", true, "ok"},
        {std::nullopt, "FRAME-ANCESTORS http://localhost:3000", true, "ok"},
        {std::nullopt, "frame-ancestors 'none' *", false, "CSP frame-ancestors: 'none' *"},
        {std::nullopt, "frame-ancestors;", false, "CSP frame-ancestors: "},
        {std::nullopt, "default-src 'none'; frame-ancestors", false, "CSP frame-ancestors: "},
        {std::nullopt, "default-src 'none'", true, "ok"},
        {std::nullopt, "frame-ancestors 'none' \xC3\xA9", true, "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xfo.value_or("-") + " | " + c.csp.value_or("-"));
        FramingVerdict verdict = decide_framing(c.xfo, c.csp);
        EXPECT_EQ(verdict.embeddable, c.embeddable);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

TEST(ProbeFraming, OnlyTheFirstValueOfAHeaderCounts) {
    // first_header returns the first matching entry unchanged rather than joining repeats, and
    // nullopt when nothing matches.
    HeaderList headers{{"x-frame-options", "ALLOWALL"}, {"server", "x"}, {"x-frame-options", "DENY"}};
    EXPECT_EQ(first_header(headers, "x-frame-options"), Opt("ALLOWALL"));
    EXPECT_EQ(first_header(headers, "content-security-policy"), std::nullopt);
}

class ProbeServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe honours proxy settings; the test's requests must go
        // straight to 127.0.0.1.
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        // The script binds port 0 and prints the port the system picked. It appends one line per
        // request to the log file given as its argument.
        m_server = std::make_unique<PythonServer>(m_dir, "http_server.py", kHttpServerScript,
                                                  std::vector<std::string>{(m_dir / "requests.log").string()});
        m_base = m_server->base("http");
    }

    // "METHOD PATH" for every request the server saw.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(m_dir / "requests.log"));
        // Log lines read "METHOD PATH USER-AGENT". Cutting at the second space drops the agent, so
        // "HEAD /page?x agent" becomes "HEAD /page?x".
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        return lines;
    }

    json result(const Reply& reply) {
        EXPECT_TRUE(reply.ok) << reply.value;
        // A failed reply is reported as a test failure and gives a null json instead of parsing
        // the error text.
        return reply.ok ? json::parse(reply.value) : json();
    }

    TempDir m_dir;
    std::unique_ptr<PythonServer> m_server;
    std::string m_base;
};

TEST_F(ProbeServer, AnswersTheRecordInItsDeclaredOrder) {
    Reply reply = probe_url(m_base + "/page?h=X-Frame-Options:deny");
    ASSERT_TRUE(reply.ok) << reply.value;
    // The lowercase deny is reported as DENY, and final_url keeps the query.
    EXPECT_EQ(reply.value, R"({"embeddable":false,"reason":"X-Frame-Options: DENY","final_url":")" + m_base +
                               R"(/page?h=X-Frame-Options:deny"})");
    // The order and the members are the ones the workspace declares.
    Seam seam = workspace_seam();
    // ordered_json keeps the members in the reply's order. This lets mismatch check the order, as
    // well as the names, against ProbeResult.
    EXPECT_EQ(Type::record("ProbeResult").mismatch(ordered_json::parse(reply.value), index_records(seam)), "");
}

// A HEAD goes first. A GET follows only when the HEAD answered 404 or 405, and then the GET's
// headers decide, so head=404 with a HEAD-only DENY ends as ok. A 403 or 500 is judged on its own
// headers, and a redirect's headers count for nothing.
TEST_F(ProbeServer, HeadersOfTheFinalResponseDecide) {
    struct Case {
        std::string path;
        bool embeddable;
        std::string reason;
        std::vector<std::string> requests;
    } cases[] = {
        {"/page?h=Content-Security-Policy:frame-ancestors%20'self';%20img-src%20*", false,
         "CSP frame-ancestors: 'self'", {"HEAD"}},
        {"/page?h=X-Frame-Options:ALLOWALL&h=X-Frame-Options:DENY", true, "ok", {"HEAD"}},
        {"/page?h=X-Frame-Options:DENY%E9", true, "ok", {"HEAD"}},
        {"/page?head=405&hh=X-Frame-Options:DENY&gh=Content-Security-Policy:frame-ancestors%20'none'", false,
         "CSP frame-ancestors: 'none'", {"HEAD", "GET"}},
        {"/page?head=404&hh=X-Frame-Options:DENY", true, "ok", {"HEAD", "GET"}},
        {"/page?status=403&h=X-Frame-Options:SAMEORIGIN", false, "X-Frame-Options: SAMEORIGIN", {"HEAD"}},
        {"/page?status=500", true, "ok", {"HEAD"}},
        {"/page?status=404&h=X-Frame-Options:DENY", false, "X-Frame-Options: DENY", {"HEAD", "GET"}},
        {"/moved?to=/page&h=X-Frame-Options:DENY", true, "ok", {"HEAD", "HEAD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The log is shared by all cases, so only the lines this probe adds are compared.
        size_t before = requests().size();
        json got = result(probe_url(m_base + c.path));
        EXPECT_EQ(got["embeddable"], c.embeddable);
        EXPECT_EQ(got["reason"], c.reason);
        auto seen = requests();
        std::vector<std::string> methods;
        for (size_t i = before; i < seen.size(); ++i) methods.push_back(seen[i].substr(0, seen[i].find(' ')));
        EXPECT_EQ(methods, c.requests);
    }
}

TEST_F(ProbeServer, SendsItsUserAgent) {
    result(probe_url(m_base + "/page?head=405"));
    // When the HEAD gets 405, the log holds exactly one HEAD and one GET, both carrying the
    // probe's user agent.
    std::string log = read_file(m_dir / "requests.log");
    EXPECT_EQ(log, "HEAD /page?head=405 DraxeVantel/0.5 (compatible; embedding-probe)\n"
                   "GET /page?head=405 DraxeVantel/0.5 (compatible; embedding-probe)\n");
}

// /redirect/5 needs five redirects to reach /redirect/0, which answers 200, so it stays within the
// limit. /redirect/6 needs six.
TEST_F(ProbeServer, FollowsAtMostFiveRedirects) {
    json five = result(probe_url(m_base + "/redirect/5"));
    EXPECT_EQ(five["final_url"], m_base + "/redirect/0");
    EXPECT_EQ(five["reason"], "ok");

    Reply six = probe_url(m_base + "/redirect/6");
    EXPECT_FALSE(six.ok);
    EXPECT_EQ(six.value, "request: Maximum (5) redirects followed");
    auto seen = requests();
    // Both requests gave up after the fifth redirect.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /redirect/1"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "GET /redirect/0"), 0);
}

TEST_F(ProbeServer, WritesTheFinalAddressInTheBrowserForm) {
    std::string upper = "HTTP://127.0.0.1:" + std::to_string(m_server->port()) + "/page";
    // An upper-case scheme is written in lower case, and a bare origin gains a "/" path.
    EXPECT_EQ(result(probe_url(upper))["final_url"], m_base + "/page");
    EXPECT_EQ(result(probe_url(m_base))["final_url"], m_base + "/");
}

// Each failure must start with "request: ", carry text after it, and contain `mentions`; an empty
// mentions matches anything. Redirects to ftp or file fail just like direct addresses. The NUL
// case passes a length of 16 so the zero byte stays in the string. The port case uses 1, or 2 if
// the server holds 1, and the refusal must name 127.0.0.1.
TEST_F(ProbeServer, FetchesOnlyWebAddresses) {
    struct Case {
        std::string url;
        std::string mentions;
    } cases[] = {
        {m_base + "/moved?to=ftp://127.0.0.1:1/x", "ftp"},
        {m_base + "/moved?to=file:///etc/hostname", "file"},
        {"file:///etc/hostname", "file"},
        {"gopher://127.0.0.1:1/", "gopher"},
        {"not a url", ""},
        {"", ""},
        {"http://exa mple.com/", ""},
        {m_base + std::string("/page\0/elsewhere", 16), "NUL"},
        {"http://127.0.0.1:" + std::to_string(m_server->port() == 1 ? 2 : 1) + "/", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Reply reply = probe_url(c.url);
        EXPECT_FALSE(reply.ok);
        // ASSERT ends the whole test at the first reply without the prefix.
        ASSERT_EQ(reply.value.rfind("request: ", 0), 0u) << reply.value;
        EXPECT_GT(reply.value.size(), std::string("request: ").size());
        EXPECT_NE(reply.value.find(c.mentions), std::string::npos) << reply.value;
    }
}

TEST_F(ProbeServer, NeverReadsTheBody) {
    // An endless body would keep the probe until its limit if it were read.
    ProbeLimits limits{20'000};
    // head=405 forces the GET, the only request that receives the endless body and the SAMEORIGIN
    // header. The limits are in milliseconds, as 1'000 below is reported as 1 s.
    json got = result(probe_url(m_base + "/page?head=405&body=endless&gh=X-Frame-Options:SAMEORIGIN", limits));
    EXPECT_EQ(got["reason"], "X-Frame-Options: SAMEORIGIN");
}

TEST_F(ProbeServer, GivesUpOnAServerThatNeverAnswers) {
    // The limit is both requests': a HEAD request that used it up leaves no
    // time for a GET, and the text says the whole wait.
    ProbeLimits limits{1'000};
    // The log shows the HEAD alone, and 1'000 is written as 1 s.
    Reply reply = probe_url(m_base + "/hang", limits);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "request: Operation timed out after 1 s without an answer");
    EXPECT_EQ(requests(), (std::vector<std::string>{"HEAD /hang"}));
}

TEST_F(ProbeServer, AGetThatNeverAnswersSaysTheWholeLimit) {
    // The HEAD answer (405) comes, the GET never does: the GET has what is
    // left of the limit, and the text says the limit, not the GET's share.
    ProbeLimits limits{1'500};
    // With only=GET the HEAD falls through to the /page answer, whose head=405 forces a GET that
    // then hangs. 1'500 is written as 1.5 s.
    Reply reply = probe_url(m_base + "/hang?only=GET&head=405", limits);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "request: Operation timed out after 1.5 s without an answer");
    EXPECT_EQ(requests(), (std::vector<std::string>{"HEAD /hang?only=GET&head=405", "GET /hang?only=GET&head=405"}));
}

TEST_F(ProbeServer, TheCommandAnswersFromItsOwnThread) {
    CommandRows commands = workspace_commands();
    RecordingShell shell;
    // Three calls are started on a Runtime(1) before any is awaited. Each answer must carry its
    // own n, with the members in the order embeddable, reason, final_url.
    Runtime runtime(1);
    std::vector<std::future<Reply>> calls;
    for (int i = 0; i < 3; ++i)
        calls.push_back(start_call(commands, shell, runtime, "probe_url", {{"url", m_base + "/page?n=" + std::to_string(i)}}));
    for (int i = 0; i < 3; ++i) {
        Reply reply = wait_answer(calls[i]);
        EXPECT_EQ(reply.value, R"({"embeddable":true,"reason":"ok","final_url":")" + m_base + "/page?n=" +
                                   std::to_string(i) + "\"}");
    }
    // An empty argument object, with no url, makes the command fail.
    Reply missing = call(commands, shell, runtime, "probe_url", json::object());
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace vantel::testing
