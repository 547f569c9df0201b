// Parsing of absolute web addresses, written back in the form browsers use
// (scheme and host lower-cased, default port dropped, an empty path written
// "/", the path, query and fragment as the page wrote them but for what a
// browser escapes), so that the probe's final address, the window labels and
// the address a window loads agree with what a web view shows and sends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantel {

struct WebUrl {
    std::string href;    // the whole address in its written form
    std::string scheme;  // lower-case, without the colon
    // The host as written in `href` (IPv6 addresses keep their brackets);
    // absent when the address has none, or an empty one.
    std::optional<std::string> host;
    // The same address with everything the strict URI grammar refuses
    // escaped as well ("|", brackets, a "%" that starts no escape), for
    // clients built on that grammar.
    std::string rfc3986;
};

// Parses `text` as an absolute URL, accepting what a browser's parser accepts
// in the path, query and fragment. On failure returns a short sentence saying
// what is wrong with it.
std::variant<WebUrl, std::string> parse_web_url(std::string_view text);

}  // namespace vantel
