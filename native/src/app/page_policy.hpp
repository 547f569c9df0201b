// Which addresses the program's own views may show and load: the rules behind
// the window shell's navigation decisions and asset serving.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantel {

inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "img-src 'self' data: blob: http: https:; frame-src http: https:; connect-src 'self'; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'";

// Whether `uri` is one of the program's own pages ("vantel://app/…").
bool is_app_page(std::string_view uri);

// The asset path of an own-origin address, without query or fragment; nothing
// for any other address.
std::optional<std::string> app_asset_path(std::string_view uri);

enum class NavigationVerdict { Allow, Refuse, OpenOutside };

enum class NavigationStage {
    // A navigation about to start, in the top frame or a subframe (WebKit does
    // not say which).
    Action,
    // A request for a new window (window.open, target links).
    NewWindow,
    // The response of a navigation; here WebKit tells whether it is the top
    // frame's document.
    Response,
};

// The main view never leaves the program's origin: a top-frame document from
// elsewhere is refused and, for web and mail addresses, handed to the system's
// default application. Frames inside the page may show web pages.
NavigationVerdict classify_navigation(std::string_view uri, NavigationStage stage, bool top_document);

// Windows that show outside pages stay on web pages: mail and phone links go to
// the system, anything else (local files, the program's own pages) is refused.
NavigationVerdict classify_outside_navigation(std::string_view uri);

}  // namespace vantel
