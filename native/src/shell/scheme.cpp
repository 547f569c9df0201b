#include "shell/scheme.hpp"

#include <optional>
#include <string>

#include "app/page_policy.hpp"
#include "base/identity.hpp"

namespace vantel {

namespace {

// Whether a request for the program's assets asks for a document to show in a
// frame. The program never frames its own documents, so such a request comes
// from an outside page in one of the main view's frames trying to run the
// program's page on its origin; the response policy and the page's own
// frame-ancestors rule refuse it too, this answers it before anything is read.
bool framed_document_request(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    return dest && is_framed_document_request(dest);
}

struct SchemeSource {
    const AssetPack* assets;
    IsOwnView is_own_view;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* source = static_cast<SchemeSource*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    bool own = view && source->is_own_view(view);
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    auto path = app_asset_path(uri);
    std::optional<Asset> asset;
    if (own && path && !framed_document_request(request)) asset = lookup_asset(*source->assets, *path);
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", uri.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    gsize size = asset->body.size();
    GBytes* bytes = g_bytes_new(asset->body.data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, asset->media_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->media_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void serve_app_scheme(WebKitWebContext* context, const AssetPack& assets, IsOwnView is_own_view) {
    webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request,
                                           new SchemeSource{&assets, std::move(is_own_view)},
                                           [](gpointer data) { delete static_cast<SchemeSource*>(data); });
}

}  // namespace vantel
