#include "workspace/failure_page.hpp"

#include <variant>

#include "base/text.hpp"
#include "base/web_url.hpp"

namespace vantel {

namespace {

std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The host with its port as the address writes it, or the address itself.
std::string host_of(std::string_view uri) {
    auto parsed = parse_web_url(uri);
    auto* web = std::get_if<WebUrl>(&parsed);
    if (!web || !web->host) return std::string(uri);
    std::string rest = web->href.substr(web->scheme.size() + 3);
    size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    size_t at = authority.rfind('@');
    return at == std::string::npos ? authority : authority.substr(at + 1);
}

// The address without its query and fragment: a dashboard's address carries
// its sync token in the query, which is shown nowhere.
std::string_view without_query(std::string_view uri) { return uri.substr(0, uri.find_first_of("?#")); }

}  // namespace

std::string failure_page_html(std::string_view uri, std::string_view reason) {
    std::string host = escape_html(host_of(uri));
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Could not open " + host +
           "</title><style>"
           "html{background:#0c0c0e;color:#d9d4c7;font:14px/1.5 system-ui,sans-serif}"
           "body{max-width:560px;margin:15vh auto;padding:0 24px}"
           "h1{font-size:20px;font-weight:500;color:#f1ede3;margin:0 0 8px}"
           "p{margin:0 0 12px}code{font:12px/1.5 monospace;color:#9c978c;overflow-wrap:anywhere}"
           "button{height:30px;padding:0 14px;border:1px solid #b8953f;border-radius:2px;background:#2a2416;"
           "color:#f0d68a;font:inherit;cursor:pointer}"
           "</style></head><body><h1>Could not open " +
           host + "</h1><p id=\"reason\">" + escape_html(reason) + "</p><p><code>" + escape_html(without_query(uri)) +
           "</code></p><button id=\"retry\" type=\"button\" autofocus data-uri=\"" + escape_html(uri) +
           // The page stands in the failed address's place, so a reload would
           // show it again; Retry loads the address itself.
           "\" onclick=\"location.replace(this.dataset.uri)\">Retry</button></body></html>";
}

std::string refused_address_reason(std::string_view uri) {
    std::string authority = host_of(uri);
    size_t colon = authority.rfind(':');
    // A colon inside the brackets of an IPv6 address is no port's.
    if (authority == uri || colon == std::string::npos || authority.find(']', colon) != std::string::npos)
        return "WebKit refused to load the address.";
    return "Not allowed to use restricted network port " + authority.substr(colon + 1) + ".";
}

std::string no_answer_reason(long limit_ms) {
    return "The server did not answer within " + seconds_text(limit_ms) + ".";
}

}  // namespace vantel
