// How the program's own windows look before and around the page: the dark
// GTK look, the page's background colour under it, and the page's script
// dialogs (confirm, alert, prompt) drawn as the program's own GTK dialogs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantel {

// The colour the page paints its body with; the window and the view show it
// until the page's first frame, so the start shows no white flash.
inline constexpr const char* kPageBackground = "#0c0c0e";

// Asks GTK for the dark variant of its theme, for every window and dialog the
// program draws itself; once asked, again costs nothing. The theme's reload
// takes tens of milliseconds, so the shell asks once its first page has loaded
// (or before a dialog of its own, if that comes first).
void prefer_dark_look();

// Keeps the text caret of the page's fields steady instead of blinking.
// WebKitGTK repaints the window at every blink, about 1.5 % of a core while a
// field has the focus and nothing else happens, and it has no blink timeout
// (GTK's own fields stop blinking after gtk-cursor-blink-timeout; the page's
// never would). Turning the blink off does not do: once a field with a caret
// that does not blink is focused again, WebKit asks for a frame at every
// display refresh, which costs more than the blinking. A blink period of
// G_MAXINT milliseconds shows the caret at each focus and keeps it shown. It
// is set before the web process starts: a change the page sees while its
// caret is shown would freeze the caret in whichever phase it stood.
void steady_caret();

// Paints the window and the view in the page's background colour.
void paint_page_background(GtkWindow* window, WebKitWebView* view);

// Shows the page's script dialogs as dialogs of the window, titled with the
// product's name, instead of WebKit's own boxes titled with the page's address.
void show_page_dialogs(WebKitWebView* view, GtkWindow* window);

}  // namespace vantel
