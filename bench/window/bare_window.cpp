// The smallest window the program could be: one undecorated GTK window of
// the program's size with one WebKitGTK view showing a trivial page from a
// custom scheme, with website data kept in the user's folders as the program
// keeps its own, and no bridge. The window benchmark starts it beside the
// program to tell what the program adds to the toolkit's own cost.
//
// With `--serve FOLDER` it shows FOLDER's index.html instead, serving the
// folder's files, and prints the page's title on a line of its own whenever
// it changes: the terminal benchmark runs the emulator in it that way and
// reads its figures from the title.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Bare window</title></head>"
    "<body style=\"margin:0;background:#101114;color:#e8e8ea;font:14px sans-serif\">"
    "<p style=\"padding:24px\">Bare window</p></body></html>";

std::string served_folder;

const char* mime_of(const std::string& path) {
    auto ends = [&](const char* tail) {
        size_t n = std::strlen(tail);
        return path.size() >= n && path.compare(path.size() - n, n, tail) == 0;
    };
    if (ends(".html")) return "text/html";
    if (ends(".js") || ends(".mjs")) return "text/javascript";
    if (ends(".css")) return "text/css";
    return "application/octet-stream";
}

void serve_file(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.find("..") != std::string::npos) path = "/index.html";
    std::string file = served_folder + path;
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_of(path));
    g_object_unref(stream);
}

void print_title(GObject* view, GParamSpec*, gpointer) {
    const gchar* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (!title || !*title) return;
    std::printf("%s\n", title);
    std::fflush(stdout);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    if (!served_folder.empty()) {
        serve_file(request);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
    g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--serve") == 0) served_folder = argv[i + 1];
    std::string data = std::string(g_get_user_data_dir()) + "/bare-window";
    std::string cache = std::string(g_get_user_cache_dir()) + "/bare-window";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    if (!served_folder.empty()) g_signal_connect(view, "notify::title", G_CALLBACK(print_title), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://window/index.html");
    gtk_main();
    return 0;
}
