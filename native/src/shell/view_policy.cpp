#include "shell/view_policy.hpp"

#include "app/page_policy.hpp"

namespace vantel {

namespace {

// An outside window's page asks for a new window. WebKit would next ask for a
// view, and outside windows give none, so the link would do nothing; a web
// address the operator clicked opens in the system's browser instead.
// Opens the new window's address in the system's browser when the rule for
// outside windows allows it (a web address, after the operator's click).
void open_new_window_outside(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (target && classify_outside_new_window(target, webkit_navigation_action_is_user_gesture(action)) ==
                      NavigationVerdict::OpenOutside)
        open_with_system(target);
}

gboolean hand_new_window_to_system(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    open_new_window_outside(action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open in an outside window's page skips the new-window decision and
// asks for a view straight away; it gets none, and a web address that the
// operator's click opened goes to the system's browser as a link would.
GtkWidget* hand_created_window_to_system(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    open_new_window_outside(action);
    return nullptr;
}

gboolean decide_outside_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return hand_new_window_to_system(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationVerdict verdict = classify_outside_navigation(target);
    if (verdict == NavigationVerdict::Allow) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::OpenOutside) open_with_system(target);
    return TRUE;
}

gboolean decide_own_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    std::string uri;
    bool main_document = false;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
        uri = webkit_uri_request_get_uri(request);
        main_document = webkit_response_policy_decision_is_main_frame_main_resource(response);
    } else {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    }
    NavigationStage stage = type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE     ? NavigationStage::Response
                            : type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationStage::NewWindow
                                                                                    : NavigationStage::Action;
    switch (classify_navigation(uri, stage, main_document)) {
        case NavigationVerdict::Allow: return FALSE;
        case NavigationVerdict::Refuse: webkit_policy_decision_ignore(decision); return TRUE;
        case NavigationVerdict::OpenOutside:
            webkit_policy_decision_ignore(decision);
            open_with_system(uri);
            return TRUE;
    }
    return FALSE;
}

gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request) || WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

GtkWidget* on_own_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // window.open gets no view: returning an unrelated one would abort the web process.
    return nullptr;
}

}  // namespace

void apply_own_view_policy(WebKitWebView* view) {
    g_signal_connect(view, "create", G_CALLBACK(on_own_create), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_own_policy), nullptr);
}

void apply_outside_view_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_outside_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(hand_created_window_to_system), nullptr);
}

std::optional<std::string> open_with_system(const std::string& url) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

}  // namespace vantel
