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
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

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
// default application. Frames inside the page may show web pages, but never
// one of the program's own documents: framed by an outside page, it would run
// on the program's origin without the bridge and read its stored state.
NavigationVerdict classify_navigation(std::string_view uri, NavigationStage stage, bool top_document);

// Whether a request for one of the program's own assets, with the request's
// Sec-Fetch-Dest value (empty when WebKit sends none), asks for a document to
// show inside a frame; such requests are refused.
bool is_framed_document_request(std::string_view fetch_dest);

// Windows that show outside pages stay on web pages: mail and phone links go to
// the system, anything else (local files, the program's own pages) is refused.
NavigationVerdict classify_outside_navigation(std::string_view uri);

// A request of an outside window's page for a new window (a target link,
// window.open). Such windows have no second view to give it, so a web address
// goes to the system's browser, but only when the operator's own click asked
// for it: a script cannot open anything by itself.
NavigationVerdict classify_outside_new_window(std::string_view uri, bool user_gesture);

}  // namespace vantel
