// Loaded with LD_PRELOAD into a window program that the window benchmark
// starts, so that the program itself needs no timing code: it wraps a few
// GTK and WebKitGTK entry points, notes when each is called, and puts a
// script into the first page it loads that reports the page's first render
// (DOMContentLoaded plus two animation frames) and, a little later, what the
// page holds. With WINDOW_PROBE_DRIVE set (a JSON object), the script also
// works the page as the operator would once the benchmark writes a byte to
// the descriptor named by WINDOW_PROBE_GO_FD (not a signal: JavaScriptCore
// suspends threads for its collections with SIGUSR1, in the program's own
// process too, and a handler of ours in its place hangs the first collection
// that scans the main thread). Then it
// sends one message through the composer ("run"), or many in a row with a
// full garbage collection of the page's heap before each reading ("memory"),
// through a web process extension it installs for that.
// Every line goes to the descriptor named by WINDOW_PROBE_FD:
//   mark NAME EPOCH_MS
//   render JSON
//   idle JSON
//   step NAME EPOCH_MS       (what the page driver did or saw)
//   reading RUN ELEMENTS TURNS HEAP CAPACITY EXTRA OBJECTS IN_USE FREE SQLITE ARENAS EPOCH_MS
//                            (the page is collected and settled after RUN runs;
//                            it holds ELEMENTS elements, TURNS turns on screen;
//                            its JavaScript heap holds HEAP bytes of CAPACITY,
//                            EXTRA bytes outside it, OBJECTS live objects; the
//                            program's malloc has IN_USE bytes handed out and
//                            FREE bytes kept free in ARENAS arenas, SQLITE of
//                            the bytes in use SQLite's)
//   classes RUN JSON         (the page's live objects by class at that reading)
//   animations RUN JSON      (the animations the page made that are alive,
//                            counted by target, state and keyframes, and with
//                            "track" in the orders by caller too)
//   released RUN EPOCH_MS    (with "release" in the orders: the web process has
//                            answered memory pressure after that reading)
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <malloc.h>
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
int g_go_fd = -1;
bool g_installed = false;
std::string g_drive = "null";
WebKitWebView* g_view = nullptr;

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
    if (const char* fd = std::getenv("WINDOW_PROBE_GO_FD")) {
        g_go_fd = std::atoi(fd);
        fcntl(g_go_fd, F_SETFD, FD_CLOEXEC);
    }
    if (const char* drive = std::getenv("WINDOW_PROBE_DRIVE")) g_drive = drive;
    unsetenv("LD_PRELOAD");
    unsetenv("WINDOW_PROBE_FD");
    unsetenv("WINDOW_PROBE_GO_FD");
    unsetenv("WINDOW_PROBE_DRIVE");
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
        focused: document.hasFocus(),
        // Animations still running once the page has settled keep the display refresh going.
        animations: document.getAnimations ? document.getAnimations().filter(function (a) { return a.playState === "running"; }).map(function (a) {
          var target = a.effect && a.effect.target;
          return (a.animationName || a.constructor.name) + " on " + (target ? target.tagName + "." + String(target.className && target.className.baseVal !== undefined ? target.className.baseVal : target.className).split(" ")[0] : "?");
        }) : [],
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

  // The page driver: it waits for the benchmark's word, then types into the
  // conversation panel's composer and presses Enter, as the operator does.
  var drive = @DRIVE@;
  if (!drive) return;
  var tracked = [];
  // In the memory runs, the animations the page makes, to tell at each
  // reading how many of them are still alive (WebKit keeps some); with the
  // benchmark's --detail, also which they are, by caller.
  if (drive.mode === "memory" && window.WeakRef) {
    var track = function (a, target, keyframes) {
      var where = drive.track ? (new Error().stack || "").split("\n").slice(2, 7).join(" < ") : "";
      var cls = target && (target.className && target.className.baseVal !== undefined ? target.className.baseVal : target.className);
      tracked.push({ ref: new WeakRef(a), target: target ? new WeakRef(target) : { deref: function () {} }, where: where,
                     tag: target ? target.tagName + "." + String(cls).split(" ")[0] : "?", kf: JSON.stringify(keyframes).slice(0, 80) });
    };
    var animate = Element.prototype.animate;
    Element.prototype.animate = function () {
      var a = animate.apply(this, arguments);
      track(a, this, arguments[0]);
      return a;
    };
    window.Animation = new Proxy(window.Animation, { construct: function (target, args, newTarget) {
      var a = Reflect.construct(target, args, newTarget);
      var effect = args[0];
      track(a, effect && effect.target, effect && effect.getKeyframes ? effect.getKeyframes() : null);
      return a;
    } });
  }
  function animationTally() {
    var tally = {};
    tracked = tracked.filter(function (t) {
      var a = t.ref.deref();
      if (!a) return false;
      var target = t.target.deref();
      var key = t.tag + " " + a.playState + " " + (target ? (target.isConnected ? "connected" : "detached") : "gone") + " " + t.kf + " @ " + t.where;
      tally[key] = (tally[key] || 0) + 1;
      return true;
    });
    return tally;
  }
  var wait = function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); };
  var step = function (name) { post("step " + name); };
  var composer = function () { return document.querySelector('[data-panel-type="ai"] .vantel-composer-input'); };
  var running = function () { return !!document.querySelector('[data-panel-type="ai"] .vantel-composer-stop'); };
  async function until(test, every, limit) {
    var began = performance.now();
    while (!test()) {
      if (performance.now() - began > limit) return false;
      await wait(every);
    }
    return true;
  }
  // Types the text, waits until the send button takes it, and presses it.
  async function send(text) {
    var input = composer();
    var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
    var button = function () { return document.querySelector('[data-panel-type="ai"] .vantel-composer-send:not([disabled])'); };
    await until(button, 20, 5000);
    if (button()) button().click();
  }
  // One run: sent once the newest question shown is its text, then over once
  // an answer stands stored (a stored id) after that question and the stop
  // button is gone. The view shows only the newest turns of a long
  // conversation, so the number of turns on screen says nothing; the newest
  // question and the answer after it always show.
  var newest = function (role) {
    var all = document.querySelectorAll('[data-panel-type="ai"] article[data-role="' + role + '"]');
    return all.length ? all[all.length - 1] : null;
  };
  var newestQuestion = function () {
    var turn = newest("user"), text = turn && turn.querySelector(".vantel-turn-text");
    return text ? text.textContent : null;
  };
  var answered = function () {
    var question = newest("user"), answer = newest("assistant");
    if (!question || !answer || !(question.compareDocumentPosition(answer) & Node.DOCUMENT_POSITION_FOLLOWING)) return false;
    var id = answer.getAttribute("data-turn-id") || "";
    return id.indexOf("turn_") === 0 && !running() && !composer().disabled;
  };
  async function run(text, every) {
    // A send that the composer did not take (its question never shows) is
    // tried again, a few times.
    for (var tries = 0; tries < 3; tries++) {
      await send(text);
      if (await until(function () { return newestQuestion() === text; }, every, 5000)) break;
      post("step resent-" + text);
    }
    return until(function () { return newestQuestion() === text && answered(); }, every, 60000);
  }
  // A full collection of the page's heap (through the benchmark's web
  // process extension), twice, since what one collection frees can hold
  // more for the next; then time for the allocator to give pages back.
  async function collect() {
    for (var i = 0; i < 2; i++) {
      await wait(500);
      window.__windowProbeCollect();
    }
    await wait(1500);
  }
  var go = new Promise(function (r) { window.__windowProbeGo = r; });
  loaded().then(function () { return until(function () {
    return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!composer();
  }, 100, 30000); }).then(function (ready) {
    if (ready && drive.mode === "memory" && (typeof window.__windowProbeCollect !== "function" ||
                                             typeof window.__windowProbeHeap !== "function" ||
                                             typeof window.__windowProbeRelease !== "function")) ready = false;
    step(ready ? "ready" : "never-ready");
    return go;
  }).then(async function () {
    if (drive.mode === "run") {
      // Checked once a second, so that the driver adds next to nothing.
      step("sent");
      await send("Think it over slowly, then look something up.");
      await until(function () { return !!document.querySelector('[data-panel-type="ai"] [data-tool-id][data-status="running"]'); }, 250, 120000);
      step("tool");
      await until(function () { return !running(); }, 250, 120000);
      step("ended");
      return;
    }
    var readings = drive.readings || [];
    for (var n = 1; n <= drive.runs; n++) {
      if (!(await run("q" + n, 20))) { step("stuck-" + n); return; }
      if (readings.indexOf(n) >= 0) {
        await collect();
        // With what the page holds on screen: its elements, and the turns of the conversation shown.
        var heap = JSON.parse(window.__windowProbeHeap());
        post("reading " + n + " " + document.getElementsByTagName("*").length + " " +
             document.querySelectorAll('[data-panel-type="ai"] article[data-turn-id]').length + " " +
             heap.heapSize + " " + heap.heapCapacity + " " + heap.extraMemorySize + " " + heap.objectCount);
        post("classes " + n + " " + JSON.stringify(heap.objectTypeCounts || {}));
        post("animations " + n + " " + JSON.stringify(animationTally()));
        if (drive.release) {
          // What is left once the web process has answered memory pressure.
          window.__windowProbeRelease();
          await wait(2500);
          post("released " + n);
        }
        await wait(300);
      }
    }
    step("ended");
  });
})();
)js";

std::string now_text() {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", epoch_ms());
    return at;
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    std::string body = text ? text : "{}";
    g_free(text);
    // The program gives its free memory back too.
    if (body.rfind("released ", 0) == 0) {
        malloc_trim(0);
        // WebKit's own allocator in this process (its side of the page's
        // messages), which malloc's figures do not count.
        static auto release_fast = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));
        if (release_fast) release_fast();
    }
    if (body.rfind("step ", 0) == 0 || body.rfind("released ", 0) == 0) {
        put_line(body + " " + now_text());
        return;
    }
    // The program's own malloc figures go with each reading of the page.
    if (body.rfind("reading ", 0) == 0) {
        struct mallinfo2 figures = mallinfo2();
        // SQLite's own count of what it has taken from malloc (its page
        // caches above all), from the program's copy of the library.
        static auto sqlite_used = reinterpret_cast<long long (*)()>(dlsym(RTLD_DEFAULT, "sqlite3_memory_used"));
        // The malloc arenas: one per thread that allocated while the others were taken.
        int arenas = 0;
        char* xml = nullptr;
        size_t size = 0;
        if (FILE* out = open_memstream(&xml, &size)) {
            malloc_info(0, out);
            std::fclose(out);
            for (const char* at = xml; (at = std::strstr(at, "<heap nr=")); ++at) ++arenas;
            std::free(xml);
        }
        put_line(body + " " + std::to_string(figures.uordblks + figures.hblkhd) + " " + std::to_string(figures.fordblks) +
                 " " + std::to_string(sqlite_used ? sqlite_used() : -1) + " " + std::to_string(arenas) + " " + now_text());
        return;
    }
    if (body.rfind("classes ", 0) == 0 || body.rfind("animations ", 0) == 0) {
        put_line(body);
        return;
    }
    bool idle = body.find("\"idle\":true") != std::string::npos;
    put_line(std::string(idle ? "idle " : "render ") + body);
}

// The benchmark's byte that starts the page driver.
gboolean on_go(gint fd, GIOCondition condition, gpointer) {
    char byte;
    if (!(condition & G_IO_IN) || read(fd, &byte, 1) != 1) return G_SOURCE_REMOVE;
    if (g_view)
        webkit_web_view_evaluate_javascript(g_view, "window.__windowProbeGo && window.__windowProbeGo()", -1, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

void install(WebKitWebView* view) {
    if (g_installed) return;
    g_installed = true;
    g_view = view;
    std::string source = kProbeScript;
    source.replace(source.find("@DRIVE@"), 7, g_drive);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_signal_connect(content, "script-message-received::windowProbe", G_CALLBACK(on_probe_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "windowProbe");
    if (g_go_fd >= 0) g_unix_fd_add(g_go_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_go, nullptr);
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
    // Only the benchmark's driven runs need to collect the page's heap.
    if (g_drive != "null") webkit_web_context_set_web_extensions_directory(context, WINDOW_GC_EXTENSION_DIR);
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
