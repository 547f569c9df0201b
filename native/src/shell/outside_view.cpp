#include "shell/outside_view.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/text.hpp"
#include "workspace/downloads.hpp"
#include "workspace/failure_page.hpp"
#include "workspace/probe.hpp"

namespace vantel {

namespace {

constexpr const char* kOutsideKey = "vantel-outside-view";
constexpr const char* kJobKey = "vantel-download";
constexpr guint kNoticeSeconds = 8;

// What an outside window's view carries besides the page.
struct OutsideView {
    GestureLog gestures;
    GtkWidget* bar = nullptr;
    GtkWidget* label = nullptr;
    guint hide_source = 0;
    // The address the latest load started for, and the wait for it to commit.
    std::string loading_uri;
    guint stall_source = 0;
    bool refused = false;

    void stop_stall_wait() {
        if (stall_source) g_source_remove(stall_source);
        stall_source = 0;
    }

    ~OutsideView() {
        if (hide_source) g_source_remove(hide_source);
        stop_stall_wait();
    }
};

OutsideView* outside_of(WebKitWebView* view) {
    return view ? static_cast<OutsideView*>(g_object_get_data(G_OBJECT(view), kOutsideKey)) : nullptr;
}

// Shows `text` on the window's notice line for a few seconds.
void show_notice(WebKitWebView* view, const std::string& text, GtkMessageType type) {
    OutsideView* outside = outside_of(view);
    if (!outside) return;
    gtk_label_set_text(GTK_LABEL(outside->label), text.c_str());
    gtk_info_bar_set_message_type(GTK_INFO_BAR(outside->bar), type);
    gtk_widget_show(outside->bar);
    if (outside->hide_source) g_source_remove(outside->hide_source);
    outside->hide_source = g_timeout_add_seconds(
        kNoticeSeconds,
        [](gpointer data) -> gboolean {
            auto* outside = static_cast<OutsideView*>(data);
            outside->hide_source = 0;
            gtk_widget_hide(outside->bar);
            return G_SOURCE_REMOVE;
        },
        outside);
}

// One download the operator may keep, from the chooser's answer to its end.
struct DownloadJob {
    WebKitDownload* download = nullptr;  // not owned: the job lives on it
    WebKitWebView* view = nullptr;       // weak: cleared when the view goes
    bool refused = false;
    bool created = false;
    bool failed = false;
    std::string error;
    std::string final_path;
    std::string partial_path;

    ~DownloadJob() {
        if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
};

DownloadJob* job_of(WebKitDownload* download) {
    return static_cast<DownloadJob*>(g_object_get_data(G_OBJECT(download), kJobKey));
}

std::string name_in(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    DownloadJob* job = job_of(download);
    char* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!job || job->failed) {
        g_free(chosen);
        g_object_unref(download);
        return;
    }
    if (!chosen) {
        webkit_download_cancel(download);
        g_object_unref(download);
        return;
    }
    std::string path = chosen;
    g_free(chosen);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    // A file the operator picked that is there already stays as it is; the
    // download takes the next free name beside it.
    job->final_path = unique_download_path(folder, path.substr(slash + 1));
    job->partial_path = partial_download_path(job->final_path);
    char* uri = g_filename_to_uri(job->partial_path.c_str(), nullptr, nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        g_object_unref(download);
        return;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    g_object_unref(download);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadJob* job = job_of(download);
    if (!job || job->refused) {
        webkit_download_cancel(download);
        return TRUE;
    }
    std::string folder = download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
    g_mkdir_with_parents(folder.c_str(), 0700);
    GtkWidget* toplevel = job->view ? gtk_widget_get_toplevel(GTK_WIDGET(job->view)) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        "Save download", toplevel && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // The download never replaces a file, so there is nothing to confirm.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, clean_download_name(suggested ? suggested : "").c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), g_object_ref(download));
    gtk_widget_show(dialog);
    // The destination follows from the chooser's answer; until then the
    // download waits.
    return TRUE;
}

void on_created_destination(WebKitDownload* download, gchar*, gpointer) {
    if (DownloadJob* job = job_of(download)) job->created = true;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    DownloadJob* job = job_of(download);
    if (!job) return;
    job->failed = true;
    if (!g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
        job->error = error ? error->message : "unknown error";
    // Only the file this download created is removed: what stands under the
    // final name was never touched.
    if (job->created && !job->partial_path.empty()) g_unlink(job->partial_path.c_str());
}

void on_finished(WebKitDownload* download, gpointer) {
    DownloadJob* job = job_of(download);
    if (!job || job->refused) return;
    if (job->failed) {
        if (!job->error.empty()) show_notice(job->view, "Download failed: " + job->error, GTK_MESSAGE_ERROR);
        return;
    }
    SettledDownload settled = settle_download(job->partial_path, job->final_path);
    if (!settled.error.empty()) {
        std::fprintf(stderr, "download of %s: %s\n", job->final_path.c_str(), settled.error.c_str());
        show_notice(job->view, "Download failed: " + settled.error, GTK_MESSAGE_ERROR);
        return;
    }
    show_notice(job->view, "Saved " + name_in(settled.path) + " in " + settled.path.substr(0, settled.path.rfind('/')),
                GTK_MESSAGE_INFO);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    OutsideView* outside = outside_of(view);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    DownloadSource source = outside ? DownloadSource::OutsideWindow
                            : view  ? DownloadSource::OwnPage
                                    : DownloadSource::Unknown;
    bool started = outside && uri && outside->gestures.take(uri);

    auto* job = new DownloadJob;
    job->download = download;
    if (view) {
        job->view = view;
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&job->view));
    }
    g_object_set_data_full(G_OBJECT(download), kJobKey, job, [](gpointer data) { delete static_cast<DownloadJob*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    if (decide_download(source, started) == DownloadVerdict::Ask) return;
    job->refused = true;
    webkit_download_cancel(download);
    show_notice(view, "Download blocked: the page started it without your click.", GTK_MESSAGE_WARNING);
}

// Remembers, for each navigation an outside page asks for, whether the
// operator's click asked for it; a download it turns into is kept only then.
gboolean note_gesture(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    OutsideView* outside = outside_of(view);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (outside && uri) outside->gestures.note(uri, webkit_navigation_action_is_user_gesture(action));
    return FALSE;
}

// WebKit's context menu offers to download a link, an image or a medium; what
// the operator picks there starts a download with no navigation before it.
// Opening the menu is the operator's own act on those addresses, and any later
// navigation of the page's to them notes its own gesture in their place.
gboolean note_menu_targets(WebKitWebView* view, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    OutsideView* outside = outside_of(view);
    if (!outside || !hit) return FALSE;
    for (const char* uri : {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
                            webkit_hit_test_result_get_media_uri(hit)})
        if (uri) outside->gestures.note(uri, true);
    return FALSE;
}

// Loads that end because the program or the operator stopped them (a refused
// navigation, a response turned into a download, a new load) are no failure
// to show. A port WebKit will not connect to is a failure of the address.
bool stopped_on_purpose(GError* error) {
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) return false;
    return !error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR;
}

void show_failure(WebKitWebView* view, const std::string& uri, const std::string& reason) {
    webkit_web_view_load_alternate_html(view, failure_page_html(uri, reason).c_str(), uri.c_str(), nullptr);
}

// A load that has not committed within the probe's limit (a server that takes
// the connection and never answers) is shown as failed; WebKit's own wait is
// far longer and leaves the window blank meanwhile.
gboolean on_stalled(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    OutsideView* outside = outside_of(view);
    if (!outside) return G_SOURCE_REMOVE;
    outside->stall_source = 0;
    if (webkit_web_view_is_loading(view))
        show_failure(view, outside->loading_uri, no_answer_reason(kProbeLimitMs));
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    OutsideView* outside = outside_of(view);
    if (!outside) return;
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            outside->loading_uri = uri ? uri : "";
            outside->refused = false;
            outside->stop_stall_wait();
            outside->stall_source = g_timeout_add(kProbeLimitMs, on_stalled, view);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            // What fails after a redirect is the address it led to.
            if (uri) outside->loading_uri = uri;
            break;
        case WEBKIT_LOAD_COMMITTED:
            outside->stop_stall_wait();
            // A blank page committed for an address that was not asked to
            // be blank is WebKit refusing the address, with no failure of
            // its own to report.
            outside->refused = uri && std::string_view(uri) == "about:blank" &&
                               !starts_with_ascii_lower(outside->loading_uri, "about:");
            break;
        case WEBKIT_LOAD_FINISHED:
            outside->stop_stall_wait();
            if (outside->refused) {
                outside->refused = false;
                show_failure(view, outside->loading_uri, refused_address_reason(outside->loading_uri));
            }
            break;
    }
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (stopped_on_purpose(error) || !uri) return FALSE;
    show_failure(view, uri, error->message);
    return TRUE;
}

std::string certificate_reason(GTlsCertificateFlags errors) {
    std::string reason = "The certificate was refused";
    const char* why = nullptr;
    if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA)
        why = "it is not signed by a known authority";
    else if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY)
        why = "it does not name this host";
    else if (errors & G_TLS_CERTIFICATE_EXPIRED)
        why = "it has expired";
    else if (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED)
        why = "it is not valid yet";
    else if (errors & G_TLS_CERTIFICATE_REVOKED)
        why = "it has been revoked";
    else if (errors & G_TLS_CERTIFICATE_INSECURE)
        why = "its algorithm is insecure";
    return why ? reason + ": " + why + "." : reason + ".";
}

gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
    if (!uri) return FALSE;
    show_failure(view, uri, certificate_reason(errors));
    return TRUE;
}

}  // namespace

void guard_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

GtkWidget* outside_view_frame(WebKitWebView* view) {
    auto* outside = new OutsideView;
    g_object_set_data_full(G_OBJECT(view), kOutsideKey, outside, [](gpointer data) { delete static_cast<OutsideView*>(data); });
    g_signal_connect(view, "decide-policy", G_CALLBACK(note_gesture), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(note_menu_targets), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), nullptr);

    outside->bar = gtk_info_bar_new();
    gtk_info_bar_set_show_close_button(GTK_INFO_BAR(outside->bar), TRUE);
    g_signal_connect(outside->bar, "response", G_CALLBACK(gtk_widget_hide), nullptr);
    outside->label = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(outside->label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(outside->label), 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(outside->bar))), outside->label);
    gtk_widget_show(outside->label);
    gtk_widget_set_no_show_all(outside->bar, TRUE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), outside->bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
    return box;
}

}  // namespace vantel
