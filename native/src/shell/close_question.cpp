#include "shell/close_question.hpp"

#include <string>

namespace vantel {

namespace {

constexpr const char* kGuardKey = "vantel-close-question";

struct CloseQuestion {
    WebKitWebView* view = nullptr;
    std::function<bool()> page_ready;
    bool asking = false;
    bool closing = false;
    bool gone = false;
};

std::string question_script() {
    return std::string("(function () { var ask = window.") + kCloseQuestionName +
           "; return typeof ask === 'function' ? ask() !== false : true; })()";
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
        if (!keep) {
            question->closing = true;
            gtk_widget_destroy(GTK_WIDGET(window));
        }
    }
    g_object_unref(window);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* question = static_cast<CloseQuestion*>(data);
    if (question->closing) return FALSE;
    if (question->asking) return TRUE;
    if (!question->page_ready || !question->page_ready()) return FALSE;
    question->asking = true;
    std::string script = question_script();
    webkit_web_view_evaluate_javascript(question->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, on_answer, g_object_ref(widget));
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<CloseQuestion*>(data)->gone = true; }

}  // namespace

void ask_page_before_closing(GtkWindow* window, WebKitWebView* view, std::function<bool()> page_ready) {
    auto* question = new CloseQuestion{view, std::move(page_ready)};
    g_object_set_data_full(G_OBJECT(window), kGuardKey, question,
                           [](gpointer data) { delete static_cast<CloseQuestion*>(data); });
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), question);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), question);
}

}  // namespace vantel
