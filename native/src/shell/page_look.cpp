#include "shell/page_look.hpp"

#include <string>

#include "base/identity.hpp"

namespace vantel {

namespace {

// One dialog on screen: WebKit's request (held until the operator answers)
// and the prompt's text field when it is a prompt.
struct OpenDialog {
    WebKitScriptDialog* script;
    GtkEntry* entry;
};

void on_dialog_response(GtkDialog* box, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    const bool accepted = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(open->script)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(open->script, accepted);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // Left unset, the page's prompt answers null, as a cancel should.
            if (accepted) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(open->entry));
            break;
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
    }
    gtk_widget_destroy(GTK_WIDGET(box));
}

// The page waits for its answer until here, also when the dialog goes with
// its window unanswered (a confirm then reads as cancelled).
void on_dialog_destroy(GtkWidget*, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    webkit_script_dialog_close(open->script);
    webkit_script_dialog_unref(open->script);
    delete open;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
    // A dialog that opens before the first page has loaded asks for the look itself.
    prefer_dark_look();
    auto* window = static_cast<GtkWindow*>(data);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    GtkWidget* box = gtk_message_dialog_new(window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(script));
    gtk_window_set_title(GTK_WINDOW(box), kProductName);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    auto* dialog = GTK_DIALOG(box);
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            gtk_dialog_add_button(dialog, "_Stay", GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(dialog, "_Leave", GTK_RESPONSE_OK);
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            gtk_dialog_add_button(dialog, "_Cancel", GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(dialog, "_OK", GTK_RESPONSE_OK);
            break;
    }
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
    GtkEntry* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = GTK_ENTRY(gtk_entry_new());
        gtk_entry_set_text(entry, webkit_script_dialog_prompt_get_default_text(script));
        gtk_entry_set_activates_default(entry, TRUE);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
        gtk_box_pack_end(GTK_BOX(area), GTK_WIDGET(entry), FALSE, FALSE, 0);
    }
    // The request outlives this handler: the page's script waits until the
    // operator answers, while the main loop goes on serving the bridge.
    auto* open = new OpenDialog{webkit_script_dialog_ref(script), entry};
    g_signal_connect(box, "response", G_CALLBACK(on_dialog_response), open);
    g_signal_connect(box, "destroy", G_CALLBACK(on_dialog_destroy), open);
    gtk_widget_show_all(box);
    if (entry) gtk_widget_grab_focus(GTK_WIDGET(entry));
    return TRUE;
}

}  // namespace

void prefer_dark_look() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    // Setting it again would reload the theme again.
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    if (!dark) g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
}

void steady_caret() {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

void paint_page_background(GtkWindow* window, WebKitWebView* view) {
    GdkRGBA colour{};
    gdk_rgba_parse(&colour, kPageBackground);
    webkit_web_view_set_background_color(view, &colour);
    GtkCssProvider* provider = gtk_css_provider_new();
    std::string css = std::string("window { background-color: ") + kPageBackground + "; }";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

void show_page_dialogs(WebKitWebView* view, GtkWindow* window) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

}  // namespace vantel
