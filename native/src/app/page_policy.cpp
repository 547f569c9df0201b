#include "app/page_policy.hpp"

#include "app/shell_ops.hpp"
#include "base/text.hpp"

namespace vantel {

namespace {

// Everything before the first colon, lower-cased. An address with no colon gives "", which matches
// no scheme and is therefore refused.
std::string scheme_of(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return {};
    return ascii_lower(uri.substr(0, colon));
}

// Where a view may navigate by the address's scheme alone: web pages and the
// documents a page makes for itself load, mail and phone links go to the
// system, anything else is refused.
NavigationVerdict navigation_by_scheme(std::string_view uri) {
    std::string scheme = scheme_of(uri);
    if (opens_only_outside(scheme)) return NavigationVerdict::OpenOutside;
    if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob")
        return NavigationVerdict::Allow;
    return NavigationVerdict::Refuse;
}

}  // namespace

std::optional<std::string> app_asset_path(std::string_view uri) {
    static constexpr std::string_view prefix = "vantel://app";
    if (uri.size() < prefix.size() || scheme_of(uri) != "vantel") return std::nullopt;
    if (!starts_with_ascii_lower(uri, prefix)) return std::nullopt;
    std::string_view rest = uri.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
    rest = rest.substr(0, rest.find_first_of("?#"));
    return rest.empty() ? std::string("/") : std::string(rest);
}

bool is_app_page(std::string_view uri) { return app_asset_path(uri).has_value(); }

NavigationVerdict classify_navigation(std::string_view uri, NavigationStage stage, bool top_document) {
    // An own page may load as the top document or be navigated to, but a subframe response that
    // carries one is refused.
    if (is_app_page(uri))
        return stage == NavigationStage::Response && !top_document ? NavigationVerdict::Refuse
                                                                    : NavigationVerdict::Allow;
    switch (stage) {
        case NavigationStage::Action:
            return navigation_by_scheme(uri);
        case NavigationStage::Response:
            if (!top_document) return NavigationVerdict::Allow;
            // A top-frame document from elsewhere leaves the view like a new window.
            [[fallthrough]];
        case NavigationStage::NewWindow:
            return opener_allows(uri) ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
    }
    // Reached only for a stage value outside the enum.
    return NavigationVerdict::Refuse;
}

bool is_framed_document_request(std::string_view fetch_dest) {
    std::string dest = ascii_lower(fetch_dest);
    return dest == "iframe" || dest == "frame" || dest == "embed" || dest == "object";
}

NavigationVerdict classify_outside_navigation(std::string_view uri) { return navigation_by_scheme(uri); }

NavigationVerdict classify_outside_new_window(std::string_view uri, bool user_gesture) {
    std::string scheme = scheme_of(uri);
    if (!user_gesture || (scheme != "http" && scheme != "https")) return NavigationVerdict::Refuse;
    return NavigationVerdict::OpenOutside;
}

}  // namespace vantel
