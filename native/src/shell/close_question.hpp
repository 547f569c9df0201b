// Closing the main window, by its own title bar or by the window manager,
// first asks the page: the page answers no while the operator keeps unsaved
// edits it asked about. A page that does not answer in time (frozen by a
// script, or busy) cannot keep the window open: the program then asks the
// operator itself whether to close anyway or to wait.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace vantel {

// The page's answer function, which the page defines once it can answer.
inline constexpr const char* kCloseQuestionName = "__VANTEL_MAY_CLOSE__";

// How long the page has to answer before the operator is asked instead.
inline constexpr guint kPageAnswerMs = 3000;

// The program's own question, when the page has not answered in time.
inline constexpr const char* kNotAnsweringText = "The page is not answering";
inline constexpr const char* kNotAnsweringDetail = "Close the window anyway, or wait for the page to answer?";

// Makes every close request of `window` wait for the answer of the page in
// `view`. `page_ready` says whether the page is listening yet; a page that is
// not, that has no answer function or that fails to answer lets the window
// close. A page that has not answered within kPageAnswerMs (while none of its
// own dialogs is waiting for the operator) gets the program's own question.
void ask_page_before_closing(GtkWindow* window, WebKitWebView* view, std::function<bool()> page_ready);

}  // namespace vantel
