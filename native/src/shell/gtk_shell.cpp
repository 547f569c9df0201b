#include "shell/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <optional>

#include "app/core.hpp"
#include "app/page_policy.hpp"
#include "app/renderer.hpp"
#include "app/startup.hpp"
#include "app/window_ops.hpp"
#include "assets/assets.hpp"
#include "base/identity.hpp"
#include "base/json_read.hpp"
#include "base/posix.hpp"
#include "shell/bridge_script.hpp"
#include "shell/close_question.hpp"
#include "shell/event_queue.hpp"
#include "shell/outside_view.hpp"
#include "shell/page_look.hpp"
#include "shell/primary_selection.hpp"
#include "shell/resize_chrome.hpp"
#include "shell/scheme.hpp"
#include "shell/start_failure.hpp"
#include "shell/view_policy.hpp"

namespace vantel {

namespace {

// Built once before the loop starts, on a thread with a large stack.
struct AppContext {
    AssetPack assets;
    GdkPixbuf* icon = nullptr;
};

// The secret an own view's page gives with every call. Without random bytes
// for it no page could call in, so the program ends, saying why.
std::string random_token() {
    try {
        return random_hex(16);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running the application: %s\n", e.what());
        std::exit(1);
    }
}

extern "C" const unsigned char vantel_window_icon_start[];
extern "C" const unsigned char vantel_window_icon_end[];

GdkPixbuf* load_window_icon() {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    gsize size = static_cast<gsize>(vantel_window_icon_end - vantel_window_icon_start);
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, vantel_window_icon_start, size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

void* build_context(void* out) {
    auto* context = static_cast<std::optional<AppContext>*>(out);
    auto pack = AssetPack::parse(embedded_pack_bytes());
    if (!pack) return nullptr;
    AppContext built;
    built.assets = std::move(*pack);
    built.icon = load_window_icon();
    context->emplace(std::move(built));
    return nullptr;
}

// Runs the context build on its own thread with an 8 MiB stack and waits for it.
AppContext make_context() {
    std::optional<AppContext> context;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, build_context, &context);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
        std::exit(1);
    }
    pthread_setname_np(thread, "context-create");
    pthread_join(thread, nullptr);
    if (!context) {
        std::fputs("the generated application context failed during its creation\n", stderr);
        std::exit(101);
    }
    return std::move(*context);
}

class GtkShell;

// How many times in a row the page is loaded again after its web process
// ended before it said it was ready.
constexpr int kPageRestarts = 3;

struct ViewEntry {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // The program's own pages: bridge, events and assets. Outside windows have none.
    bool own = false;
    bool ready = false;
    // Times the page's web process ended since the page last said it was
    // ready: a page that cannot start is not loaded again for ever.
    int crashes = 0;
    std::string token;
    ResizeChrome chrome;
};

struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

class GtkShell final : public ShellHandle {
public:
    GtkShell(ShellOptions options, AppContext context)
        : m_options(std::move(options)), m_context(std::move(context)), m_events([this] { return listeners(); }) {}

    int run();

    // ShellHandle
    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        m_events.post_event(event, std::move(payload_json), std::move(on_settled));
    }
    void emit_text(std::string_view event, std::string text, std::function<void()> on_settled) override {
        m_events.post_text(event, std::move(text), std::move(on_settled));
    }
    PathOrError app_data_dir() override { return app_folder_under(g_get_user_data_dir(), "user data"); }
    bool window_exists(const std::string& label) override;
    std::optional<std::string> close_window(const std::string& label) override;
    std::optional<std::string> create_page_window(const PageWindowSpec& window) override;
    std::optional<std::string> open_with_system(const std::string& url) override {
        return vantel::open_with_system(url);
    }
    std::optional<std::string> set_primary_selection(const std::string& text) override {
        return m_events.on_main<std::optional<std::string>>([text] {
            set_primary_text(text);
            return std::nullopt;
        });
    }
    void read_primary_selection(std::function<void(Reply)> answer) override {
        m_events.post_task([answer = std::move(answer)] { request_primary_text(answer); });
    }
    StateRegistry& states() override { return m_states; }

private:
    std::vector<WebKitWebView*> listeners();
    WebKitWebView* make_view(bool own, bool automation);
    ViewEntry* add_window(const std::string& label, WebKitWebView* view, bool own, const std::string& title, int w,
                          int h, bool main);
    ViewEntry* entry_for(WebKitWebView* view);

    static void on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data);
    gboolean handle_message(ViewEntry& entry, JSCValue* value, WebKitScriptMessageReply* reply);
    CommandRows window_operations();
    static void finish(PendingReply pending, const Reply& reply);

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static void on_window_destroy(GtkWidget*, gpointer);
    static void on_view_close(WebKitWebView*, gpointer);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer);

    ShellOptions m_options;
    AppContext m_context;
    StateRegistry m_states;
    // Before the core, so that a worker the core's end waits for can still push.
    EventQueue m_events;
    std::unique_ptr<Core> m_core;
    WebKitWebContext* m_web = nullptr;
    std::map<std::string, std::unique_ptr<ViewEntry>> m_windows;  // by label; main thread only
    std::map<std::string, std::vector<std::promise<void>>> m_closing;
};

std::vector<WebKitWebView*> GtkShell::listeners() {
    std::vector<WebKitWebView*> views;
    for (auto& [label, entry] : m_windows) {
        // Only the program's own page, as its bridge announced it, hears events.
        if (!entry->own || !entry->ready) continue;
        const char* uri = webkit_web_view_get_uri(entry->view);
        if (!uri || !is_app_page(uri)) continue;
        views.push_back(entry->view);
    }
    return views;
}

bool GtkShell::window_exists(const std::string& label) {
    return m_events.on_main<bool>([this, label] { return m_windows.count(label) > 0; });
}

std::optional<std::string> GtkShell::close_window(const std::string& label) {
    auto gone = m_events.on_main<std::optional<std::future<void>>>([this, label]() -> std::optional<std::future<void>> {
        auto it = m_windows.find(label);
        if (it == m_windows.end()) return std::nullopt;
        auto& waiters = m_closing[label];
        waiters.emplace_back();
        auto future = waiters.back().get_future();
        gtk_window_close(it->second->window);
        return future;
    });
    if (gone) gone->wait();
    return std::nullopt;
}

std::optional<std::string> GtkShell::create_page_window(const PageWindowSpec& window) {
    return m_events.on_main<std::optional<std::string>>([this, window]() -> std::optional<std::string> {
        if (m_windows.count(window.label)) return "a window with the label `" + window.label + "` already exists";
        WebKitWebView* view = make_view(false, false);
        ViewEntry* entry = add_window(window.label, view, false, window.title, window.width, window.height, false);
        gtk_window_set_resizable(entry->window, window.resizable);
        webkit_web_view_load_uri(view, window.url.c_str());
        return std::nullopt;
    });
}

WebKitWebView* GtkShell::make_view(bool own, bool automation) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    if (own) {
        webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web, "user-content-manager",
                                              content, "settings", settings, "is-controlled-by-automation",
                                              automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    return view;
}

ViewEntry* GtkShell::add_window(const std::string& label, WebKitWebView* view, bool own, const std::string& title,
                                int w, int h, bool main) {
    auto entry = std::make_unique<ViewEntry>();
    entry->shell = this;
    entry->label = label;
    entry->view = view;
    entry->own = own;
    entry->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(entry->window, title.c_str());
    gtk_window_set_default_size(entry->window, w, h);
    if (main) {
        gtk_window_set_decorated(entry->window, FALSE);
        GdkGeometry hints{};
        hints.min_width = 800;
        hints.min_height = 600;
        gtk_window_set_geometry_hints(entry->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    ViewEntry* raw = entry.get();
    if (own) {
        raw->token = random_token();
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
        WebKitUserScript* script =
            webkit_user_script_new(bridge_script(raw->token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        if (!m_options.extra_script.empty()) {
            WebKitUserScript* extra = webkit_user_script_new(
                m_options.extra_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, extra);
            webkit_user_script_unref(extra);
        }
        g_signal_connect(content, "script-message-with-reply-received::vantel", G_CALLBACK(on_script_message), raw);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName,
                                                                               nullptr);
        raw->chrome.attach(entry->window, view, main ? BandCursor::Shown : BandCursor::Hidden);
        show_page_dialogs(view, entry->window);
        paint_page_background(entry->window, view);
    }
    if (own) {
        apply_own_view_policy(view);
    } else {
        apply_outside_view_policy(view);
    }
    if (own) g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), raw);
    if (own) g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), raw);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), raw);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(on_window_destroy), raw);
    if (main && own) ask_page_before_closing(entry->window, view, [raw] { return raw->ready; });
    gtk_container_add(GTK_CONTAINER(entry->window), own ? GTK_WIDGET(view) : outside_view_frame(view));
    gtk_widget_show_all(GTK_WIDGET(entry->window));
    m_windows[label] = std::move(entry);
    return raw;
}

ViewEntry* GtkShell::entry_for(WebKitWebView* view) {
    for (auto& [label, entry] : m_windows)
        if (entry->view == view) return entry.get();
    return nullptr;
}

void GtkShell::on_window_destroy(GtkWidget*, gpointer data) {
    auto* entry = static_cast<ViewEntry*>(data);
    GtkShell* self = entry->shell;
    std::string label = entry->label;
    auto waiters = std::move(self->m_closing[label]);
    self->m_closing.erase(label);
    self->m_windows.erase(label);
    for (auto& waiter : waiters) waiter.set_value();
    if (label == "main") gtk_main_quit();
}

void GtkShell::on_view_close(WebKitWebView*, gpointer data) {
    gtk_widget_destroy(GTK_WIDGET(static_cast<ViewEntry*>(data)->window));
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has its own listeners; it says when it is ready again.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<ViewEntry*>(data)->ready = false;
    // The dark look reloads GTK's theme, some 45 ms of the main thread here:
    // asked for once the first page has loaded, so that it holds up neither
    // the web process's start nor the page's first frame. Only the program's
    // own dialogs show it, and none opens before a page has loaded.
    static bool dark = false;
    if (event == WEBKIT_LOAD_FINISHED && !dark) {
        dark = true;
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer) -> gboolean {
                prefer_dark_look();
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
    }
}

// The page's web process ended under it (a crash, the out-of-memory killer):
// without a new one the window would keep its last frame for ever. The run the
// page was following is ended as Stop ends it, since no page is left to take
// its end, and the program's page is loaded again with the reason in its
// address, which the page shows once it is up. The answer stored while it
// streamed then reads as interrupted; drafts are in the page's storage.
void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
    auto* entry = static_cast<ViewEntry*>(data);
    GtkShell* self = entry->shell;
    entry->ready = false;
    bool memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
    std::fprintf(stderr, "the page's web process %s\n",
                 memory ? "went over its memory limit" : (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "was ended"));
    self->m_core->call("ostrel_abort", json::object(), Caller::MainWindow, [](Reply) {});
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (++entry->crashes > kPageRestarts) {
        std::fprintf(stderr, "the page ended %d times before it was up; not loading it again\n", entry->crashes);
        return;
    }
    std::string address = std::string(kOrigin) + "/index.html?reloaded=" + (memory ? "memory" : "crashed");
    webkit_web_view_load_uri(view, address.c_str());
}

// A refused navigation must not replace the page with WebKit's error page.
gboolean GtkShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) { return TRUE; }

void GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
    auto* entry = static_cast<ViewEntry*>(data);
    entry->shell->handle_message(*entry, value, reply);
}

namespace {

// The property's string as UTF-8, every byte of it: a NUL inside it is kept,
// so that a reader of the text sees all that the page sent, not the part
// before the NUL.
std::string string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object)) return {};
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string out;
    if (value && jsc_value_is_string(value)) {
        if (GBytes* bytes = jsc_value_to_string_as_bytes(value)) {
            gsize size = 0;
            const void* data = g_bytes_get_data(bytes, &size);
            if (data) out.assign(static_cast<const char*>(data), size);
            g_bytes_unref(bytes);
        }
    }
    if (value) g_object_unref(value);
    return out;
}

}  // namespace

gboolean GtkShell::handle_message(ViewEntry& entry, JSCValue* value, WebKitScriptMessageReply* reply) {
    PendingReply pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
    // The token proves the message comes from the script we put in the top
    // frame; the address proves the view still shows one of our pages.
    const char* uri = webkit_web_view_get_uri(entry.view);
    bool own_page = entry.own && uri && is_app_page(uri);
    std::string token = string_property(value, "t");
    std::string kind = string_property(value, "k");
    std::string name = string_property(value, "n");
    if (!own_page || token.size() != entry.token.size() || token != entry.token) {
        finish(pending, Reply::failure("not allowed: " + (name.empty() ? std::string("bridge") : name)));
        return TRUE;
    }
    if (kind == "ready") {
        entry.ready = true;
        entry.crashes = 0;
        finish(pending, Reply::null());
        return TRUE;
    }
    // Arguments that cannot be read are refused with the reason, never
    // replaced: a command run on other arguments than the page sent would
    // store or change the wrong thing.
    std::string args_error;
    json args = parse_call_text(string_property(value, "a"), args_error);
    if (args.is_discarded()) {
        finish(pending, Reply::failure("bad arguments: " + args_error));
        return TRUE;
    }
    // What the core answers at once, on this thread, goes back at once; what
    // a worker answers goes back through the main thread's queue.
    Answer answer = [this, pending](Reply reply) {
        if (m_events.on_main_thread()) {
            finish(pending, reply);
            return;
        }
        m_events.post_task([pending, reply = std::move(reply)] { finish(pending, reply); });
    };
    m_core->call(name, args, entry.label == "main" ? Caller::MainWindow : Caller::OtherWindow, std::move(answer));
    return TRUE;
}

// The window operations act on the main window, the only one allowed them,
// on the main thread as the call arrives.
CommandRows GtkShell::window_operations() {
    return vantel::window_operations([this](WindowOp op) {
        auto it = m_windows.find("main");
        if (it == m_windows.end()) return;
        ViewEntry& main = *it->second;
        switch (op) {
            case WindowOp::Minimize: gtk_window_iconify(main.window); break;
            case WindowOp::ToggleMaximize:
                if (gtk_window_is_maximized(main.window)) {
                    gtk_window_unmaximize(main.window);
                } else {
                    gtk_window_maximize(main.window);
                }
                break;
            case WindowOp::Close: gtk_window_close(main.window); break;
            case WindowOp::StartDragging: main.chrome.begin_move_drag(); break;
        }
    });
}

void GtkShell::finish(PendingReply pending, const Reply& reply) {
    std::string envelope = reply.ok ? "{\"ok\":" + reply.value + "}" : to_text(json{{"err", reply.value}});
    JSCValue* value = jsc_value_new_string(pending.context, envelope.c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, kPackageName);
    webkit_application_info_set_version(info, kVersionMajor, kVersionMinor, kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<GtkShell*>(data);
    if (self->m_windows.count("main")) return self->m_windows["main"]->view;
    WebKitWebView* view = self->make_view(true, true);
    self->add_window("main", view, true, kProductName, 1200, 800, true);
    return view;
}

int GtkShell::run() {
    if (m_context.icon) gtk_window_set_default_icon(m_context.icon);

    auto data_dir = app_data_dir();
    std::string cache_base = g_get_user_cache_dir() ? g_get_user_cache_dir() : "";
    auto cache_dir = app_folder_under(cache_base.c_str(), "user cache");
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.error.empty() ? data_dir.path.c_str() : nullptr, "base-cache-directory",
        cache_dir.error.empty() ? cache_dir.path.c_str() : nullptr, nullptr);
    m_web = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    serve_app_scheme(m_web, m_context.assets, [this](WebKitWebView* view) {
        ViewEntry* entry = entry_for(view);
        return entry && entry->own;
    });
    guard_downloads(m_web);
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_web, TRUE);
        g_signal_connect(m_web, "automation-started", G_CALLBACK(on_automation_started), this);
    }

    m_events.mark_main_thread();
    m_core = std::make_unique<Core>(*this, window_operations(), std::move(m_options.extra_commands));

    // The main window first, then the set-up hook, both before the loop
    // delivers the page's first call.
    if (!m_options.automation) {
        WebKitWebView* view = make_view(true, false);
        add_window("main", view, true, kProductName, 1200, 800, true);
        webkit_web_view_load_uri(view, (std::string(kOrigin) + "/index.html").c_str());
    }
    if (std::string fatal = m_core->set_up(); !fatal.empty()) {
        std::fprintf(stderr, "%s\n", fatal.c_str());
        prefer_dark_look();
        show_start_failure(fatal);
        return 1;
    }
    gtk_main();
    return 0;
}

}  // namespace

int run(ShellOptions options) {
    ::signal(SIGPIPE, SIG_IGN);
    choose_renderer();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("error while running the application: cannot open the display\n", stderr);
        return 1;
    }
    steady_caret();
    AppContext context = make_context();
    GtkShell shell(std::move(options), std::move(context));
    return shell.run();
}

}  // namespace vantel
