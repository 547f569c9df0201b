// The program's own scheme: the embedded page's assets, served only to the
// program's own views and never into a frame, each with the content policy
// and the headers every answer of the scheme carries.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "assets/assets.hpp"

namespace vantel {

// Whether a view shows one of the program's own pages (the views the
// scheme answers).
using IsOwnView = std::function<bool(WebKitWebView*)>;

// Registers the scheme on `context`, serving from `assets`, which must
// outlive the context.
void serve_app_scheme(WebKitWebContext* context, const AssetPack& assets, IsOwnView is_own_view);

}  // namespace vantel
