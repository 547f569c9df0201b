// A web process extension that the window probe installs for the window
// benchmark only: it gives the page one function, __windowProbeCollect(),
// which runs a full, synchronous garbage collection of the page's heap, so
// that a memory reading counts what the page keeps rather than what it has
// not collected yet. The page's own code never sees it outside the benchmark.
#include <webkit2/webkit-web-extension.h>

// Exported by JavaScriptCore without a public header: the collection that
// the engine's own test shell runs for its gc() function.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

void collect(gpointer page) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page));
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSSynchronousGarbageCollectForDebugging(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, "__windowProbeCollect", G_CALLBACK(collect), page, nullptr,
                                                G_TYPE_NONE, 0);
    jsc_context_set_value(context, "__windowProbeCollect", function);
    g_object_unref(function);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}
