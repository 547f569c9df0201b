#include "shell/close_question.hpp"

#include <string>

#include "base/identity.hpp"

namespace vantel {

namespace {

constexpr const char* kGuardKey = "vantel-close-question";

struct CloseQuestion {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::function<bool()> page_ready;
    bool asking = false;
    bool closing = false;
    bool gone = false;
    // Runs out when the page has had its time to answer.
    guint timer = 0;
    // The program's own question while it is on screen.
    GtkWidget* dialog = nullptr;
};

std::string question_script() {
    return std::string("(function () { var ask = window.") + kCloseQuestionName +
           "; return typeof ask === 'function' ? ask() !== false : true; })()";
}

void stop_timer(CloseQuestion* question) {
    if (question->timer) g_source_remove(question->timer);
    question->timer = 0;
}

void close_now(CloseQuestion* question) {
    stop_timer(question);
    question->closing = true;
    gtk_widget_destroy(GTK_WIDGET(question->window));
}

void drop_dialog(CloseQuestion* question) {
    if (!question->dialog) return;
    GtkWidget* dialog = question->dialog;
    question->dialog = nullptr;
    gtk_widget_destroy(dialog);
}

void on_dialog_response(GtkDialog*, gint response, gpointer data) {
    auto* question = static_cast<CloseQuestion*>(data);
    drop_dialog(question);
    // Waiting leaves the page's answer to decide; a close request after it
    // asks the operator again at once, since the page has had its time.
    if (response == GTK_RESPONSE_ACCEPT) close_now(question);
}

void ask_operator(CloseQuestion* question) {
    if (question->dialog) {
        gtk_window_present(GTK_WINDOW(question->dialog));
        return;
    }
    GtkWidget* box = gtk_message_dialog_new(question->window,
                                            static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", kNotAnsweringText);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", kNotAnsweringDetail);
    gtk_window_set_title(GTK_WINDOW(box), kProductName);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    auto* dialog = GTK_DIALOG(box);
    gtk_dialog_add_button(dialog, "_Wait", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(dialog, "_Close Anyway", GTK_RESPONSE_ACCEPT);
    // The operator asked to close: Return does that, Escape waits.
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_ACCEPT);
    question->dialog = box;
    g_signal_connect(box, "response", G_CALLBACK(on_dialog_response), question);
    gtk_widget_show_all(box);
}

// Whether one of the page's own dialogs (its confirm about unsaved edits)
// is open over the window: the page is then waiting for the operator, not
// failing to answer.
bool page_dialog_open(const CloseQuestion* question) {
    bool open = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (GTK_WIDGET(window) != question->dialog && gtk_window_get_transient_for(window) == question->window &&
            gtk_widget_get_visible(GTK_WIDGET(window)))
            open = true;
    }
    g_list_free(windows);
    return open;
}

gboolean on_page_late(gpointer data) {
    auto* question = static_cast<CloseQuestion*>(data);
    if (!question->asking || question->gone) {
        question->timer = 0;
        return G_SOURCE_REMOVE;
    }
    // Looked at again after another while, in case the page stops answering
    // once its dialog is answered.
    if (page_dialog_open(question)) return G_SOURCE_CONTINUE;
    question->timer = 0;
    ask_operator(question);
    return G_SOURCE_REMOVE;
}

void on_answer(GObject* object, GAsyncResult* result, gpointer data) {
    auto* window = static_cast<GtkWindow*>(data);
    auto* question = static_cast<CloseQuestion*>(g_object_get_data(G_OBJECT(window), kGuardKey));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    // Only a plain "no" keeps the window: a page that cannot answer must not
    // keep the operator from closing it.
    bool keep = value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    if (question && !question->gone) {
        question->asking = false;
        stop_timer(question);
        // The page has answered after all: its answer stands.
        drop_dialog(question);
        if (!keep) close_now(question);
    }
    g_object_unref(window);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* question = static_cast<CloseQuestion*>(data);
    if (question->closing) return FALSE;
    if (question->asking) {
        // Still waiting for the page, which has had its time when no timer runs.
        if (!question->timer) ask_operator(question);
        return TRUE;
    }
    if (!question->page_ready || !question->page_ready()) return FALSE;
    question->asking = true;
    std::string script = question_script();
    webkit_web_view_evaluate_javascript(question->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, on_answer, g_object_ref(widget));
    question->timer = g_timeout_add(kPageAnswerMs, on_page_late, question);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* question = static_cast<CloseQuestion*>(data);
    question->gone = true;
    stop_timer(question);
    // The dialog goes with its window.
    question->dialog = nullptr;
}

}  // namespace

void ask_page_before_closing(GtkWindow* window, WebKitWebView* view, std::function<bool()> page_ready) {
    auto* question = new CloseQuestion{window, view, std::move(page_ready)};
    g_object_set_data_full(G_OBJECT(window), kGuardKey, question,
                           [](gpointer data) { delete static_cast<CloseQuestion*>(data); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), question);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), question);
}

}  // namespace vantel
