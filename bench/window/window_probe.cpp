// Loaded with LD_PRELOAD into a window program that the window benchmark
// starts, so that the program itself needs no timing code: it wraps a few
// GTK and WebKitGTK entry points, notes when each is called, and puts a
// script into the first page it loads that reports the page's first render
// (DOMContentLoaded plus two animation frames) and, a little later, what the
// page holds. Every line goes to the descriptor named by WINDOW_PROBE_FD:
//   mark NAME EPOCH_MS
//   render JSON
//   idle JSON
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_fd = -1;
bool g_installed = false;

double epoch_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void put_line(const std::string& line) {
    if (g_fd < 0) return;
    std::string text = line + "\n";
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(g_fd, at, left);
        if (n <= 0) return;
        at += n;
        left -= static_cast<size_t>(n);
    }
}

void mark(const char* name) {
    char line[160];
    std::snprintf(line, sizeof line, "mark %s %.3f", name, epoch_ms());
    put_line(line);
}

// The children of the program (web and network processes) get neither the
// library nor the descriptor.
__attribute__((constructor)) void probe_start() {
    if (const char* fd = std::getenv("WINDOW_PROBE_FD")) {
        g_fd = std::atoi(fd);
        fcntl(g_fd, F_SETFD, FD_CLOEXEC);
    }
    unsetenv("LD_PRELOAD");
    unsetenv("WINDOW_PROBE_FD");
    mark("probe_loaded");
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

constexpr const char* kProbeScript = R"js((function () {
  if (window.top !== window.self) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.windowProbe;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var dcl = 0, firstContent = 0, fontsLoaded = 0, firstFrame = 0;
  document.addEventListener("DOMContentLoaded", function () {
    dcl = performance.now();
    // When the body first holds text or nested elements (a script's root
    // element, empty in the document, filled).
    var body = document.body;
    var seen = function () { return body.querySelector(":scope > * > *") !== null || body.textContent.trim() !== ""; };
    if (seen()) firstContent = dcl;
    else new MutationObserver(function (records, observer) {
      if (!seen()) return;
      firstContent = performance.now();
      observer.disconnect();
    }).observe(body, { childList: true, subtree: true });
  }, { once: true });
  function frames() {
    return new Promise(function (r) {
      requestAnimationFrame(function () { firstFrame = performance.now(); requestAnimationFrame(r); });
    });
  }
  function loaded() {
    return new Promise(function (r) {
      if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", r, { once: true }); else r();
    });
  }
  function entries(type) {
    return performance.getEntriesByType(type).map(function (e) {
      return { name: e.name, start: e.startTime, duration: e.duration };
    });
  }
  loaded().then(frames).then(function () {
    var now = performance.now();
    // The web fonts that the first frames asked for.
    if (document.fonts) document.fonts.ready.then(function () { fontsLoaded = performance.now(); });
    var nav = performance.getEntriesByType("navigation")[0] || {};
    post(JSON.stringify({
      timeOrigin: performance.timeOrigin,
      firstRender: performance.timeOrigin + now,
      sinceOrigin: now,
      responseEnd: nav.responseEnd || 0,
      domInteractive: nav.domInteractive || 0,
      domContentLoaded: dcl,
      firstContent: firstContent,
      firstFrame: firstFrame,
      paint: entries("paint"),
      marks: entries("mark"),
      measures: entries("measure"),
      resources: performance.getEntriesByType("resource").map(function (e) {
        return { name: e.name, start: e.startTime, end: e.responseEnd };
      })
    }));
    setTimeout(function () {
      var sheets = 0;
      try { sheets = document.styleSheets.length; } catch (e) {}
      post(JSON.stringify({
        idle: true,
        fontsReadyAt: fontsLoaded,
        elements: document.getElementsByTagName("*").length,
        images: document.images.length,
        styleSheets: sheets,
        fonts: document.fonts ? document.fonts.size : 0,
        fontsLoaded: document.fonts ? Array.from(document.fonts).filter(function (f) { return f.status === "loaded"; }).length : 0,
        marks: entries("mark"),
        measures: entries("measure")
      }));
    }, 3000);
  });
})();
)js";

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    std::string body = text ? text : "{}";
    g_free(text);
    bool idle = body.find("\"idle\":true") != std::string::npos;
    put_line(std::string(idle ? "idle " : "render ") + body);
}

void install(WebKitWebView* view) {
    if (g_installed) return;
    g_installed = true;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script = webkit_user_script_new(kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::windowProbe", G_CALLBACK(on_probe_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "windowProbe");
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
    static auto real = next<gboolean (*)(int*, char***)>("gtk_init_check");
    mark("gtk_init");
    gboolean ok = real(argc, argv);
    mark("gtk_init_done");
    return ok;
}

WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager) {
    static auto real =
        next<WebKitWebContext* (*)(WebKitWebsiteDataManager*)>("webkit_web_context_new_with_website_data_manager");
    mark("web_context");
    WebKitWebContext* context = real(manager);
    mark("web_context_done");
    return context;
}

void gtk_widget_show_all(GtkWidget* widget) {
    static auto real = next<void (*)(GtkWidget*)>("gtk_widget_show_all");
    bool window = GTK_IS_WINDOW(widget);
    if (window) mark("show_window");
    real(widget);
    if (window) mark("show_window_done");
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    static auto real = next<void (*)(WebKitWebView*, const gchar*)>("webkit_web_view_load_uri");
    install(view);
    mark("load_uri");
    real(view, uri);
    mark("load_uri_done");
}

void gtk_main(void) {
    static auto real = next<void (*)(void)>("gtk_main");
    mark("main_loop");
    real();
}

}  // extern "C"
