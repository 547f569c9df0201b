// Closing the main window, by its own title bar or by the window manager,
// first asks the page: the page answers no while the operator keeps unsaved
// edits it asked about.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace vantel {

// The page's answer function, which the page defines once it can answer.
inline constexpr const char* kCloseQuestionName = "__VANTEL_MAY_CLOSE__";

// Makes every close request of `window` wait for the answer of the page in
// `view`. `page_ready` says whether the page is listening yet; a page that is
// not, that has no answer function or that fails to answer lets the window close.
void ask_page_before_closing(GtkWindow* window, WebKitWebView* view, std::function<bool()> page_ready);

}  // namespace vantel
