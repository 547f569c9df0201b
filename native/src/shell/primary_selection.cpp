/*
 * Sets and reads the X primary selection through GTK's clipboard; a read answers its callback
 * later, once GTK hands over the text.
 */
#include "shell/primary_selection.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace vantel {

void set_primary_text(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), text.c_str(), static_cast<gint>(text.size()));
}

void request_primary_text(std::function<void(Reply)> answer) {
    // The callback moves to the heap so it outlives this call; the unique_ptr frees it after its
    // single answer.
    auto* held = new std::function<void(Reply)>(std::move(answer));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_PRIMARY),
        [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<std::function<void(Reply)>> answer(static_cast<std::function<void(Reply)>*>(data));
            (*answer)(Reply::success(json(text ? std::string(text) : std::string())));
        },
        held);
}

}  // namespace vantel
