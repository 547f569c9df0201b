// What a view may do beyond showing its page: which navigations it follows,
// which it refuses and which it hands to the system's browser, what becomes
// of a new window it asks for, and which permissions its page gets.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace vantel {

// Holds a view of the program's own page to the program's origin: another
// address is refused or, where the rule allows it, opened in the system's
// browser; window.open gets no view; notifications and the clipboard are
// allowed and every other permission denied.
void apply_own_view_policy(WebKitWebView* view);

// Holds an outside window's view to the rule for outside pages, a new
// window it asks for going to the system's browser after the operator's click.
void apply_outside_view_policy(WebKitWebView* view);

// Opens an address with the system's default application; returns the
// error text when it cannot.
std::optional<std::string> open_with_system(const std::string& url);

}  // namespace vantel
