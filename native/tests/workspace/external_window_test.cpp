// Outside page windows: the label and title rules, replacement under a label,
// failures of the window shell, and calls under one label kept in order.
#include "workspace/commands.hpp"
#include "workspace/external_window.hpp"
#include "ws/test_support.hpp"

namespace vantel::testing {
namespace {

class ExternalWindows : public ::testing::Test {
protected:
    // open sends the arguments to the open_external_webview row through call. Each test gets a
    // fresh RecordingShell, so calls() and open_windows() start empty.
    Reply open(const json& args) { return call(m_commands, m_shell, m_runtime, "open_external_webview", args); }

    RecordingShell m_shell;
    Runtime m_runtime{2};
    CommandRows m_commands = workspace_commands();
};

// A label is "ext-" plus the lowercased host, with every character other than a letter, digit or
// hyphen turned into a hyphen and the port left out, so "[::1]" gives "ext----1-". A host-less
// address gets "page". A reuse label and a given title, even an empty title, are used as they
// stand. The loaded address has its scheme and host lowercased, a default port dropped and an
// empty path made "/".
TEST(ExternalWindowPlan, LabelsAndTitlesFollowTheHost) {
    using Opt = std::optional<std::string>;
    struct Case {
        std::string url;
        Opt title;
        Opt reuse;
        std::string label;
        std::string shown_title;
        std::string loads;
    } cases[] = {
        {"http://127.0.0.1:8080/x", std::nullopt, std::nullopt, "ext-127-0-0-1", "127.0.0.1", "http://127.0.0.1:8080/x"},
        {"https://Docs.Example.COM", std::nullopt, std::nullopt, "ext-docs-example-com", "docs.example.com",
         "https://docs.example.com/"},
        {"https://my_site.example:443/a?b#c", std::nullopt, std::nullopt, "ext-my-site-example", "my_site.example",
         "https://my_site.example/a?b#c"},
        {"http://[::1]:9000/", std::nullopt, std::nullopt, "ext----1-", "[::1]", "http://[::1]:9000/"},
        {"about:blank", std::nullopt, std::nullopt, "ext-page", "page", "about:blank"},
        {"https://a.example/", "Tambrel Farm", "vantel-farm", "vantel-farm", "Tambrel Farm", "https://a.example/"},
        {"https://a.example/", std::string(), std::string("Odd Label.1"), "Odd Label.1", "", "https://a.example/"},
        {"HTTPS://A.Example", std::nullopt, "vantel-browser", "vantel-browser", "a.example", "https://a.example/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto planned = plan_external_window(c.url, c.title, c.reuse);
        // On failure the variant holds the error text instead, which is printed with the
        // assertion.
        ASSERT_TRUE(std::holds_alternative<ExternalWindowPlan>(planned)) << std::get<std::string>(planned);
        const auto& plan = std::get<ExternalWindowPlan>(planned);
        EXPECT_EQ(plan.label, c.label);
        EXPECT_EQ(plan.title, c.shown_title);
        EXPECT_EQ(plan.url, c.loads);
    }
}

// Each bad address fails with a "bad url: " message. When the scheme is not http, https or about,
// the message names it with its colon.
TEST_F(ExternalWindows, BadAddressesTouchNoWindow) {
    struct Case {
        std::string url;
        std::string error;
    } cases[] = {
        {"", "bad url: relative URL without a base"},
        {"/farm/index.html", "bad url: relative URL without a base"},
        {"http://exa mple.com", "bad url: invalid URL syntax"},
        {"file:///etc/passwd", "bad url: only http, https and about addresses can be opened in a window, not file:"},
        {"vantel://app/index.html", "bad url: only http, https and about addresses can be opened in a window, not vantel:"},
        {"javascript:alert(1)", "bad url: only http, https and about addresses can be opened in a window, not javascript:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Reply reply = open({{"url", c.url}});
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.value, c.error);
    }
    // No shell call at all, not even an existence check, happens before the address is accepted.
    EXPECT_TRUE(m_shell.calls().empty());
}

TEST_F(ExternalWindows, TheMainWindowIsNeverReplaced) {
    // "main" is refused before any shell call, under the "window close: " prefix.
    Reply reply = open({{"url", "https://a.example/"}, {"reuseLabel", "main"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "window close: the main window cannot be replaced by an outside page");
    EXPECT_TRUE(m_shell.calls().empty());
}

TEST_F(ExternalWindows, OpensAWindowOfTheFixedSize) {
    // Explicit nulls act like missing members: the host gives the label and the title, and the
    // reply's value is the JSON text null.
    Reply reply = open({{"url", "https://a.example/page"}, {"title", nullptr}, {"reuseLabel", nullptr}});
    EXPECT_EQ(reply.value, "null");
    auto windows = m_shell.open_windows();
    ASSERT_EQ(windows.size(), 1u);
    const PageWindowSpec& window = windows.at("ext-a-example");
    EXPECT_EQ(window.url, "https://a.example/page");
    EXPECT_EQ(window.title, "a.example");
    EXPECT_EQ(window.width, 1200);
    EXPECT_EQ(window.height, 800);
    EXPECT_TRUE(window.resizable);
    auto calls = m_shell.calls();
    // A free label costs one existence check and one create, with no close.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "exists");
    EXPECT_EQ(calls[1].op, "create");
}

TEST_F(ExternalWindows, ALabelInUseIsReplaced) {
    open({{"url", "https://a.example/one"}});
    open({{"url", "https://a.example/two"}, {"title", "Second"}});
    open({{"url", "https://b.example/"}});
    auto windows = m_shell.open_windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.at("ext-a-example").url, "https://a.example/two");
    EXPECT_EQ(windows.at("ext-a-example").title, "Second");
    EXPECT_EQ(windows.at("ext-b-example").url, "https://b.example/");
    std::vector<std::string> ops;
    for (const auto& c : m_shell.calls()) ops.push_back(c.op + " " + c.label);
    // The second open under ext-a-example closes the window and creates a new one rather than
    // loading into it, so its title changes too. b.example gets its own label.
    EXPECT_EQ(ops, (std::vector<std::string>{"exists ext-a-example", "create ext-a-example", "exists ext-a-example",
                                             "close ext-a-example", "create ext-a-example", "exists ext-b-example",
                                             "create ext-b-example"}));
}

// add_open places a window titled "old" under the label. A close failure stops the call and leaves
// the old window. A build failure comes after the close, so no window remains.
TEST_F(ExternalWindows, ShellFailuresKeepTheirPrefixes) {
    m_shell.add_open("vantel-farm");
    m_shell.close_error = "the window would not close";
    Reply closing = open({{"url", "https://farm.example/"}, {"reuseLabel", "vantel-farm"}});
    EXPECT_EQ(closing.value, "window close: the window would not close");
    EXPECT_EQ(m_shell.open_windows().at("vantel-farm").title, "old");
    EXPECT_EQ(m_shell.calls().back().op, "close");

    m_shell.close_error.reset();
    m_shell.build_error = "no display";
    Reply building = open({{"url", "https://farm.example/"}, {"reuseLabel", "vantel-farm"}});
    EXPECT_EQ(building.value, "window build: no display");
    EXPECT_TRUE(m_shell.open_windows().empty());
}

TEST_F(ExternalWindows, CallsUnderOneLabelRunOneAtATime) {
    std::vector<std::future<Reply>> calls;
    // Even i opens b.example and odd i opens a.example, and all 24 calls are started before any
    // answer is awaited.
    for (int i = 0; i < 24; ++i) {
        std::string url = (i % 2 ? "https://a.example/" : "https://b.example/") + std::to_string(i);
        calls.push_back(start_call(m_commands, m_shell, m_runtime, "open_external_webview", {{"url", url}}));
    }
    for (auto& f : calls) EXPECT_EQ(wait_answer(f).value, "null");
    // overlaps() must be zero. Each label's window comes from its last call: 23 is the last odd
    // index and 22 the last even.
    EXPECT_EQ(m_shell.overlaps(), 0);
    auto windows = m_shell.open_windows();
    ASSERT_EQ(windows.size(), 2u);
    // Each label's calls ran in the order they were made.
    EXPECT_EQ(windows.at("ext-a-example").url, "https://a.example/23");
    EXPECT_EQ(windows.at("ext-b-example").url, "https://b.example/22");
}

}  // namespace
}  // namespace vantel::testing
