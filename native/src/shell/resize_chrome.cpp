/*
 * Turns pointer motion and presses on the view's outer edge into resize cursors and window
 * resizes, and keeps other presses for a later move. attach connects both handlers with the chrome
 * as their data. Each handler asks resize_edge which edge, if any, lies under the pointer. A press
 * outside the band is copied into m_last_press, which begin_move_drag reads and the destructor
 * frees.
 */
#include "shell/resize_chrome.hpp"

#include <optional>

namespace vantel {

namespace {

// The frameless main window has no system border to resize it by, so a thin
// band along the view's edges does that job.
constexpr int kResizeBand = 5;

// Corners win over sides: at (2, 3) a point is both top and left, so it gives NORTH_WEST. A
// maximized or fixed-size window has no band.
std::optional<GdkWindowEdge> resize_edge(GtkWidget* view, GtkWindow* window, double x, double y) {
    if (gtk_window_is_maximized(window) || !gtk_window_get_resizable(window)) return std::nullopt;
    int w = gtk_widget_get_allocated_width(view), h = gtk_widget_get_allocated_height(view);
    bool left = x < kResizeBand, right = x >= w - kResizeBand, top = y < kResizeBand, bottom = y >= h - kResizeBand;
    if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

// The default covers EAST, the only edge resize_edge returns that no case names.
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        default: return "e-resize";
    }
}

}  // namespace

ResizeChrome::~ResizeChrome() {
    if (m_last_press) gdk_event_free(m_last_press);
}

void ResizeChrome::attach(GtkWindow* window, WebKitWebView* view, BandCursor cursor) {
    m_window = window;
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
    if (cursor == BandCursor::Shown) g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
}

gboolean ResizeChrome::on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<ResizeChrome*>(data);
    auto edge = resize_edge(view, self->m_window, event->x, event->y);
    if (!edge) {
        // Only the first motion after leaving the band clears the cursor; later motions leave it
        // to the page.
        if (self->m_resize_cursor) {
            gdk_window_set_cursor(event->window, nullptr);
            self->m_resize_cursor = false;
        }
        return FALSE;
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge));
    gdk_window_set_cursor(event->window, cursor);
    // The window keeps its own reference. A null cursor, for a name the theme lacks, clears the
    // cursor.
    if (cursor) g_object_unref(cursor);
    self->m_resize_cursor = true;
    // The page does not see the pointer over the band, so it does not reset the cursor.
    return TRUE;
}

gboolean ResizeChrome::on_button_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ResizeChrome*>(data);
    // Double and triple presses arrive as other event types, so they never resize and are kept
    // instead.
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
        if (auto edge = resize_edge(view, self->m_window, event->x, event->y)) {
            gtk_window_begin_resize_drag(self->m_window, *edge, static_cast<gint>(event->button),
                                         static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                         event->time);
            return TRUE;
        }
    }
    // Only the latest press is held, and FALSE lets the page receive it too.
    if (self->m_last_press) gdk_event_free(self->m_last_press);
    self->m_last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return FALSE;
}

void ResizeChrome::begin_move_drag() {
    // There is no move before the first kept press, or when the last kept press was a double or
    // triple click.
    if (!m_last_press || m_last_press->type != GDK_BUTTON_PRESS) return;
    auto* press = reinterpret_cast<GdkEventButton*>(m_last_press);
    gtk_window_begin_move_drag(m_window, static_cast<gint>(press->button), static_cast<gint>(press->x_root),
                               static_cast<gint>(press->y_root), press->time);
}

}  // namespace vantel
