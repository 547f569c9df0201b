/*
 * Turns a request to show an outside page into a window in two steps. plan_external_window parses
 * and checks the address and picks label and title without touching any window;
 * open_planned_window then replaces whatever window holds that label. KeyedSerializer runs posted
 * jobs one at a time per key: a thread starts only when a key's queue goes from empty to one job,
 * and it drains that queue until it is empty.
 */
#include "workspace/external_window.hpp"

#include "base/web_url.hpp"

namespace vantel {

namespace {

// Closing the main window ends the program, so no outside page may take its
// label.
constexpr const char* kMainWindow = "main";

bool may_open(const std::string& scheme) { return scheme == "http" || scheme == "https" || scheme == "about"; }

}  // namespace

// Works byte by byte, so each byte of a non-ASCII character becomes its own "-";
// "docs.example.org" gives "docs-example-org".
std::string label_slug(const std::string& host) {
    std::string slug = host;
    for (char& c : slug) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) c = '-';
    }
    return slug;
}

std::variant<ExternalWindowPlan, std::string> plan_external_window(const std::string& url,
                                                                   const std::optional<std::string>& title,
                                                                   const std::optional<std::string>& reuse_label) {
    auto parsed = parse_web_url(url);
    if (auto* error = std::get_if<std::string>(&parsed)) return "bad url: " + *error;
    const WebUrl& web = std::get<WebUrl>(parsed);
    // Other schemes would let an outside page's window read local files or
    // start other programs.
    if (!may_open(web.scheme))
        return "bad url: only http, https and about addresses can be opened in a window, not " + web.scheme + ":";
    std::string host = web.host.value_or("page");
    ExternalWindowPlan plan;
    // A reused label is taken as given, so this is the only check on it.
    plan.label = reuse_label ? *reuse_label : "ext-" + label_slug(host);
    if (plan.label == kMainWindow) return std::string("window close: the main window cannot be replaced by an outside page");
    plan.url = web.href;
    plan.title = title ? *title : host;
    return plan;
}

Reply open_planned_window(ShellHandle& shell, const ExternalWindowPlan& plan) {
    // A failed close stops here, before any new window is built.
    if (shell.window_exists(plan.label)) {
        if (auto error = shell.close_window(plan.label)) return Reply::failure("window close: " + *error);
    }
    PageWindowSpec window;
    window.label = plan.label;
    window.url = plan.url;
    window.title = plan.title;
    window.width = 1200;
    window.height = 800;
    window.resizable = true;
    if (auto error = shell.create_page_window(window)) return Reply::failure("window build: " + *error);
    return Reply::null();
}

void KeyedSerializer::post(const std::string& key, std::function<void()> job) {
    bool start;
    {
        std::lock_guard lock(m_mutex);
        auto& queue = m_queues[key];
        start = queue.empty();
        queue.push_back(std::move(job));
    }
    // Only the post that found the queue empty starts a thread. shared_from_this keeps the
    // serializer alive while it runs, so it must be owned by a shared_ptr.
    if (start) m_runtime.spawn_thread([self = shared_from_this(), key] { self->drain(key); });
}

void KeyedSerializer::drain(const std::string& key) {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            // The moved-from job stays at the front while it runs, so the queue is not empty and a
            // post made meanwhile starts no second thread.
            job = std::move(m_queues[key].front());
        }
        job();
        std::lock_guard lock(m_mutex);
        auto it = m_queues.find(key);
        // The pop, the empty check and the erase share one lock, so a later post finds no queue
        // and starts a fresh thread.
        it->second.pop_front();
        if (it->second.empty()) {
            m_queues.erase(it);
            return;
        }
    }
}

}  // namespace vantel
