#include "shell/start_failure.hpp"

#include <gtk/gtk.h>

#include "base/identity.hpp"

namespace vantel {

void show_start_failure(const std::string& message) {
    // The main window may already show the page loading; it will never work,
    // so it does not stay behind the dialog.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) gtk_widget_hide(GTK_WIDGET(item->data));
    g_list_free(windows);

    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                               "%s could not start", kProductName);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), kProductName);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace vantel
