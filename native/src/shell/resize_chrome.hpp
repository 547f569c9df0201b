// The chrome of the program's frameless main window, drawn by no system
// border: a thin band along the view's edges that shows the resize cursors
// and resizes the window from a press, and the last press of the view, kept
// so that the page's title bar can ask to move the window from it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace vantel {

enum class BandCursor { Hidden, Shown };

class ResizeChrome {
public:
    ResizeChrome() = default;
    ~ResizeChrome();
    ResizeChrome(const ResizeChrome&) = delete;
    ResizeChrome& operator=(const ResizeChrome&) = delete;

    // Watches the presses of `view` in `window`: a press of the first button
    // on the band resizes the window, any other is kept for a move. With
    // BandCursor::Shown the pointer over the band shows the resize cursor.
    // The chrome must outlive the view's signals.
    void attach(GtkWindow* window, WebKitWebView* view, BandCursor cursor);

    // Starts moving the window from the last press of the view, when that
    // was a single press.
    void begin_move_drag();

private:
    static gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer data);
    static gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data);

    GtkWindow* m_window = nullptr;
    GdkEvent* m_last_press = nullptr;
    bool m_resize_cursor = false;
};

}  // namespace vantel
