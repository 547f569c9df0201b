// Addresses written back in the form a browser writes them.
#include <gtest/gtest.h>

#include "base/web_url.hpp"

namespace vantel {
namespace {

// Each input goes through parse_web_url, and the test checks the rewritten href and the host. The
// cases cover lowercased schemes and hosts, and default ports (80 for http and ws, 443 for https
// and wss) dropped while others stay. A "0080" port is read as 80, an empty port is dropped and
// surrounding white space is trimmed. A scheme the parser does not know, such as "foo", keeps its
// host case and port as written.
TEST(WebUrl, WritesAddressesInTheBrowserForm) {
    struct Case {
        std::string input;
        std::string href;
        std::optional<std::string> host;
    } cases[] = {
        {"https://example.com", "https://example.com/", "example.com"},
        {"HTTP://Example.COM:80/A/b?Q=1#F", "http://example.com/A/b?Q=1#F", "example.com"},
        {"https://example.com:443/x", "https://example.com/x", "example.com"},
        {"https://example.com:8443", "https://example.com:8443/", "example.com"},
        {"http://example.com:0080/", "http://example.com/", "example.com"},
        {"http://example.com:/", "http://example.com/", "example.com"},
        {"ws://127.0.0.1:9400", "ws://127.0.0.1:9400/", "127.0.0.1"},
        {"wss://Engine.local:443/ws", "wss://engine.local/ws", "engine.local"},
        {"http://[::1]:8080/", "http://[::1]:8080/", "[::1]"},
        {"  https://example.com/\t \n", "https://example.com/", "example.com"},
        {"about:blank", "about:blank", std::nullopt},
        {"ABOUT:blank", "about:blank", std::nullopt},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com", std::nullopt},
        {"foo://Host:80/p", "foo://Host:80/p", "Host"},
        {"file:///etc/hosts", "file:///etc/hosts", std::nullopt},
        {"http://ex%41mple.COM/", "http://example.com/", "example.com"},
        {"https://user:pw@Example.com", "https://user:pw@example.com/", "example.com"},
        // What a browser leaves unescaped stays as written, so the request
        // target is the page's own; what a browser escapes is escaped.
        {"https://de.wikipedia.org/wiki/K%C3%B6ln", "https://de.wikipedia.org/wiki/K%C3%B6ln", "de.wikipedia.org"},
        {"https://xn--mnchen-3ya.de/", "https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
        {"http://127.0.0.1:8080/a|b?q={x}|y^z#f|g", "http://127.0.0.1:8080/a|b?q={x}|y^z#f|g", "127.0.0.1"},
        {"http://127.0.0.1/[x]?a=[1]#a#b", "http://127.0.0.1/[x]?a=[1]#a#b", "127.0.0.1"},
        {"http://127.0.0.1/a b?q=\"x y\"", "http://127.0.0.1/a%20b?q=%22x%20y%22", "127.0.0.1"},
        {"http://127.0.0.1/K\xC3\xB6ln", "http://127.0.0.1/K%C3%B6ln", "127.0.0.1"},
        {"http://[::1]:8080/a|b", "http://[::1]:8080/a|b", "[::1]"},
        {"http://127.0.0.1/{a}?{b}'c#`d`", "http://127.0.0.1/%7Ba%7D?{b}%27c#%60d%60", "127.0.0.1"},
        {"http://127.0.0.1/a\\b?c\\d", "http://127.0.0.1/a/b?c\\d", "127.0.0.1"},
        // A "%" that starts no escape is left alone, as a browser leaves it.
        {"http://127.0.0.1:8080/ok/100%", "http://127.0.0.1:8080/ok/100%", "127.0.0.1"},
        {"http://127.0.0.1:8080/ok/%zz", "http://127.0.0.1:8080/ok/%zz", "127.0.0.1"},
        {"http://127.0.0.1:8080/ok?x=%", "http://127.0.0.1:8080/ok?x=%", "127.0.0.1"},
        {"http://127.0.0.1:8080/ok?x=%2", "http://127.0.0.1:8080/ok?x=%2", "127.0.0.1"},
        {"http://127.0.0.1:8080/ok#%zz", "http://127.0.0.1:8080/ok#%zz", "127.0.0.1"},
        {"https://example.com/%zz", "https://example.com/%zz", "example.com"},
        {"http://127.0.0.1:8080?x=%", "http://127.0.0.1:8080/?x=%", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // The cases share one loop, so SCOPED_TRACE tags each failure with the input that caused
        // it.
        SCOPED_TRACE(c.input);
        auto parsed = parse_web_url(c.input);
        // On an error the variant holds a message string, which is printed; ASSERT then ends the
        // whole test, so std::get<WebUrl> below never throws bad_variant_access.
        ASSERT_TRUE(std::holds_alternative<WebUrl>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<WebUrl>(parsed).href, c.href);
        EXPECT_EQ(std::get<WebUrl>(parsed).host, c.host);
    }
}

// The rfc3986 field escapes what the browser form leaves raw: '|', '[' and ']', a second '#' in
// the fragment, and any '%' that starts no valid escape. For example "x=%" becomes "x=%25" and
// "%2" becomes "%252", while a valid "%41" stays as written.
TEST(WebUrl, GivesStrictClientsAnAddressTheUriGrammarTakes) {
    struct Case {
        std::string input;
        std::string rfc3986;
    } cases[] = {
        {"ws://127.0.0.1:9400", "ws://127.0.0.1:9400/"},
        {"ws://127.0.0.1:9400/a|b?x=%&y=[1]#f#g", "ws://127.0.0.1:9400/a%7Cb?x=%25&y=%5B1%5D#f%23g"},
        {"wss://Engine.local:443/%41?%2", "wss://engine.local/%41?%252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_web_url(c.input);
        ASSERT_TRUE(std::holds_alternative<WebUrl>(parsed)) << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<WebUrl>(parsed).rfc3986, c.rfc3986);
    }
}

// Every input here fails, and each kind of failure has one fixed message. A first character that
// cannot start a scheme ("1http") counts as relative; "https:no-slashes" has an empty host; an
// escape that decodes to a character a host may not hold makes the host invalid.
TEST(WebUrl, RefusesWhatIsNoAbsoluteAddress) {
    struct Case {
        std::string input;
        std::string error;
    } cases[] = {
        {"", "relative URL without a base"},
        {"   ", "relative URL without a base"},
        {"example.com/page", "relative URL without a base"},
        {"/relative/path", "relative URL without a base"},
        {"1http://x", "relative URL without a base"},
        {"http://exa mple.com/", "invalid URL syntax"},
        {"http://example.com:65536/", "invalid port number"},
        {"http://example.com:99999999999/", "invalid port number"},
        {"http://", "empty host"},
        {"http://a%2Fb.example/", "invalid host"},
        {"http://a%20b.example/", "invalid host"},
        {"http://caf%C3%A9.example/", "invalid host"},
        {"https:no-slashes", "empty host"},
        {"http://a|b.example/", "invalid URL syntax"},
        {"http://m\xC3\xBCnchen.de/", "invalid URL syntax"},
        {"http://127.0.0.1:70000/ok/100%", "invalid port number"},
        {"http://?x=%", "empty host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_web_url(c.input);
        // On an unexpected success the failure prints the href that was produced, since there is
        // no error string to show.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << std::get<WebUrl>(parsed).href;
        EXPECT_EQ(std::get<std::string>(parsed), c.error);
    }
}

}  // namespace
}  // namespace vantel
