// What the shell adds to web views beyond the page: the guard on downloads of
// every view, and, for a window that shows an outside page, a notice line
// above the view, the record of the operator's clicks that a download needs,
// and the program's own page in place of a page that failed to load.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantel {

// Decides every download of every view of `context`: those an outside page
// did not get from the operator's click are cancelled before anything is
// written; the others ask where to save with the file chooser.
void guard_downloads(WebKitWebContext* context);

// Sets `view` up as an outside window's view and returns the widget to put
// into its window in its place (the view under its notice line).
GtkWidget* outside_view_frame(WebKitWebView* view);

}  // namespace vantel
