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

// Browsers leave some characters unescaped in the path, query and fragment
// that the strict URI grammar refuses ("|", "^", braces, brackets, a second
// "#"), and an address typed by hand may carry spaces or non-ASCII letters
// there. Each such byte is escaped the way a browser escapes it, so the
// addresses the page writes (and what a browser would open) parse here too.
// The scheme and the authority are left as they are: a bad host stays refused.
std::string escape_after_authority(std::string_view text) {
    size_t colon = text.find(':');
    size_t start = colon + 1;
    if (text.substr(start, 2) == "//") {
        start += 2;
        size_t end = text.find_first_of("/?#", start);
        start = end == std::string_view::npos ? text.size() : end;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(text.substr(0, start));
    bool in_fragment = false;
    for (size_t i = start; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        bool escape = byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>[\\]^`{|}").find(text[i]) != std::string_view::npos;
        if (text[i] == '#') {
            escape = in_fragment;
            in_fragment = true;
        }
        if (escape) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(text[i]);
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
    text = escape_after_authority(text);
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::string("invalid URL syntax");

    const boost::urls::url_view& url = *parsed;
    std::string scheme = ascii_lower(url.scheme());
    const SchemePort* known = special(scheme);

    // The written form is assembled from the parsed parts, so nothing but the
    // normalised pieces changes.
    std::string href = scheme + ":";
    std::optional<std::string> host;
    std::string path(url.encoded_path());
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
            if (path.empty()) path = "/";
        }
        if (!written.empty()) host = written;
        href += "//";
        if (url.has_userinfo()) href += std::string(url.encoded_userinfo()) + "@";
        href += written;
        if (url.has_port()) {
            std::string_view port = url.port();
            // Leading zeros do not make a different port.
            size_t first = port.find_first_not_of('0');
            std::string digits =
                first == std::string_view::npos ? (port.empty() ? "" : "0") : std::string(port.substr(first));
            if (digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535))
                return std::string("invalid port number");
            if (!digits.empty() && !(known && digits == known->port)) href += ":" + digits;
        }
    } else if (known && scheme != "file") {
        return std::string("empty host");
    }
    href += path;
    if (url.has_query()) href += "?" + std::string(url.encoded_query());
    if (url.has_fragment()) href += "#" + std::string(url.encoded_fragment());
    return WebUrl{href, scheme, host};
}

}  // namespace vantel
