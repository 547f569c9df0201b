#include "base/web_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

// Boost.URL is compiled into the program from its headers, in this one file.
#include <boost/url/src.hpp>

#include "base/text.hpp"

namespace vantel {

namespace {

struct SchemePort {
    std::string_view scheme;
    std::string_view port;  // empty: the scheme has no default port
};

constexpr std::array<SchemePort, 6> kSpecial{{
    {"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"},
}};

// Characters that may not appear in a web host once its escapes are decoded.
// Control characters, spaces and non-ASCII bytes are refused as well.
constexpr std::string_view kForbiddenHost = "#%/:<>?@[\\]^|";

// Browsers ignore leading and trailing control characters and spaces, and
// tabs and line breaks anywhere in an address; pasted addresses often carry them.
std::string strip_ignorable(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
    return out;
}

bool has_scheme_prefix(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Where the path begins: after the scheme's colon, and after the authority
// when the address has one.
size_t tail_start(std::string_view text) {
    size_t start = text.find(':') + 1;
    if (text.substr(start, 2) == "//") {
        size_t end = text.find_first_of("/?#", start + 2);
        start = end == std::string_view::npos ? text.size() : end;
    }
    return start;
}

enum class Part { Path, Query, Fragment };

// Writes the path, query and fragment of `tail` with what must be escaped
// escaped. In the browser's form only what a browser escapes is escaped (each
// part has its own set; a "%" is never touched, whatever follows it), so the
// request a web view sends is the one the page wrote. In the strict form
// everything the URI grammar refuses is escaped too ("|", brackets, a "%"
// that starts no escape, a second "#"), for the parser and clients built on
// that grammar.
std::string escape_tail(std::string_view tail, bool special_scheme, bool strict) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(tail.size());
    Part part = Part::Path;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        auto byte = static_cast<unsigned char>(c);
        if (c == '?' && part == Part::Path) {
            part = Part::Query;
            out.push_back(c);
            continue;
        }
        if (c == '#' && part != Part::Fragment) {
            part = Part::Fragment;
            out.push_back(c);
            continue;
        }
        // Web addresses take a backslash in the path for a slash.
        if (c == '\\' && part == Part::Path && special_scheme) {
            out.push_back('/');
            continue;
        }
        bool escape = byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
        if (part == Part::Path) escape = escape || c == '`' || c == '{' || c == '}';
        if (part == Part::Query) escape = escape || (special_scheme && c == '\'');
        if (part == Part::Fragment) escape = escape || c == '`';
        if (strict) {
            escape = escape || std::string_view("\"<>[\\]^`{|}#").find(c) != std::string_view::npos ||
                     (c == '%' && !(i + 2 < tail.size() && hex_digit_value(tail[i + 1]) >= 0 &&
                                     hex_digit_value(tail[i + 2]) >= 0));
        }
        if (escape) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

const SchemePort* special(std::string_view scheme) {
    auto it = std::find_if(kSpecial.begin(), kSpecial.end(), [&](const SchemePort& s) { return s.scheme == scheme; });
    return it == kSpecial.end() ? nullptr : &*it;
}

}  // namespace

std::variant<WebUrl, std::string> parse_web_url(std::string_view raw) {
    std::string text = strip_ignorable(raw);
    if (!has_scheme_prefix(text)) return std::string("relative URL without a base");
    std::string scheme = ascii_lower(std::string_view(text).substr(0, text.find(':')));
    const SchemePort* known = special(scheme);
    size_t tail_at = tail_start(text);
    std::string_view head = std::string_view(text).substr(0, tail_at);
    std::string_view tail = std::string_view(text).substr(tail_at);
    // The strict form is what the parser checks; the path, query and fragment
    // of the written form are the page's own, escaped only where a browser
    // escapes them.
    std::string strict = std::string(head) + escape_tail(tail, known != nullptr, true);
    auto parsed = boost::urls::parse_uri(strict);
    if (!parsed) return std::string("invalid URL syntax");
    const boost::urls::url_view& url = *parsed;

    // The scheme and authority of the written form are assembled from the
    // parsed parts, so nothing but the normalised pieces changes.
    std::string prefix = scheme + ":";
    std::optional<std::string> host;
    bool root_path = false;
    if (url.has_authority()) {
        std::string written(url.encoded_host());
        if (known) {
            if (url.host_type() == boost::urls::host_type::name) {
                // Browsers decode escapes in a web host; what comes out must
                // still be a plain host name.
                written = url.host();
                if (written.find_first_of(kForbiddenHost) != std::string::npos ||
                    std::any_of(written.begin(), written.end(), [](char c) {
                        auto byte = static_cast<unsigned char>(c);
                        return byte <= 0x20 || byte >= 0x7F;
                    }))
                    return std::string("invalid host");
            }
            written = ascii_lower(written);
            if (written.empty() && scheme != "file") return std::string("empty host");
            root_path = url.encoded_path().empty();
        }
        if (!written.empty()) host = written;
        prefix += "//";
        if (url.has_userinfo()) prefix += std::string(url.encoded_userinfo()) + "@";
        prefix += written;
        if (url.has_port()) {
            std::string_view port = url.port();
            // Leading zeros do not make a different port.
            size_t first = port.find_first_not_of('0');
            std::string digits =
                first == std::string_view::npos ? (port.empty() ? "" : "0") : std::string(port.substr(first));
            if (digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535))
                return std::string("invalid port number");
            if (!digits.empty() && !(known && digits == known->port)) prefix += ":" + digits;
        }
    } else if (known && scheme != "file") {
        return std::string("empty host");
    }
    // A web address with an empty path is written with "/".
    if (root_path) prefix += "/";
    std::string rfc3986 = prefix + std::string(url.encoded_path());
    if (url.has_query()) rfc3986 += "?" + std::string(url.encoded_query());
    if (url.has_fragment()) rfc3986 += "#" + std::string(url.encoded_fragment());
    return WebUrl{prefix + escape_tail(tail, known != nullptr, false), scheme, host, rfc3986};
}

}  // namespace vantel
