// Parsing of absolute web addresses, written back in the form browsers use
// (scheme and host lower-cased, default port dropped, an empty path written
// "/"), so that the probe's final address and the window labels agree with what
// a web view shows.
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
};

// Parses `text` as an absolute URL. On failure returns a short sentence saying
// what is wrong with it.
std::variant<WebUrl, std::string> parse_web_url(std::string_view text);

}  // namespace vantel
