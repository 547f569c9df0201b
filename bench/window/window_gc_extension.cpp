// A web process extension that the window probe installs for the window
// benchmark only: it gives the page two functions. __windowProbeCollect()
// runs a full, synchronous garbage collection of the page's heap, so that a
// memory reading counts what the page keeps rather than what it has not
// collected yet; __windowProbeHeap() answers, as JSON, the heap's size and
// capacity, the memory its objects hold outside it, and its live objects by
// class. The page's own code never sees them outside the benchmark.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

// Exported by JavaScriptCore without a public header: the collection that
// the engine's own test shell runs for its gc() function (a full collection,
// done before it returns), and the heap's own figures that the same shell
// prints.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
extern "C" JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);

// WebKit's own answer to memory pressure, also without a public header: every
// part of the web process drops what it keeps only to be quicker (the memory
// cache, font and glyph caches, compiled code, decoded images), collects, and
// its allocator gives its free pages back to the system.
namespace WTF {
enum class Critical : bool { No, Yes };
enum class Synchronous : bool { No, Yes };
class MemoryPressureHandler {
public:
    static MemoryPressureHandler& singleton();
    void releaseMemory(Critical, Synchronous);
};
}  // namespace WTF

namespace {

JSGlobalContextRef page_context(gpointer page) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return context;
}

void collect(gpointer page) { JSSynchronousGarbageCollectForDebugging(page_context(page)); }

// Run once the page's script that asked has returned, as a memory pressure
// event runs, with no script on the stack.
void release(gpointer) {
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) -> gboolean {
        WTF::MemoryPressureHandler::singleton().releaseMemory(WTF::Critical::Yes, WTF::Synchronous::Yes);
        return G_SOURCE_REMOVE;
    }, nullptr, nullptr);
}

char* heap(gpointer page) {
    JSGlobalContextRef context = page_context(page);
    JSObjectRef figures = JSGetMemoryUsageStatistics(context);
    JSStringRef json = JSValueCreateJSONString(context, figures, 0, nullptr);
    if (!json) return g_strdup("{}");
    size_t size = JSStringGetMaximumUTF8CStringSize(json);
    char* text = static_cast<char*>(g_malloc(size));
    JSStringGetUTF8CString(json, text, size);
    JSStringRelease(json);
    return text;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "__windowProbeCollect", G_CALLBACK(collect), page, nullptr,
                                                G_TYPE_NONE, 0);
    jsc_context_set_value(context, "__windowProbeCollect", function);
    g_object_unref(function);
    function = jsc_value_new_function(context, "__windowProbeRelease", G_CALLBACK(release), page, nullptr, G_TYPE_NONE, 0);
    jsc_context_set_value(context, "__windowProbeRelease", function);
    g_object_unref(function);
    function = jsc_value_new_function(context, "__windowProbeHeap", G_CALLBACK(heap), page, nullptr, G_TYPE_STRING, 0);
    jsc_context_set_value(context, "__windowProbeHeap", function);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
