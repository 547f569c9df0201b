// Windows that show an outside page in a web view of their own, one per label.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/reply.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"

namespace vantel {

// What one call resolves to before any window is touched.
struct ExternalWindowPlan {
    std::string label;
    std::string url;  // the parsed address in its written form
    std::string title;
};

// Applies the address, label and title rules; on failure returns the whole
// error text ("bad url: ..." or "window close: ...").
std::variant<ExternalWindowPlan, std::string> plan_external_window(const std::string& url,
                                                                   const std::optional<std::string>& title,
                                                                   const std::optional<std::string>& reuse_label);

// The host with every character but ASCII letters and digits replaced by "-".
std::string label_slug(const std::string& host);

// Replaces the window under the plan's label (if any) with a new one. Blocks
// for the shell: call it from a thread of its own.
Reply open_planned_window(ShellHandle& shell, const ExternalWindowPlan& plan);

// Runs jobs one at a time per key, each key's jobs in posting order, on a
// thread that lives while the key has work; different keys run side by side.
class KeyedSerializer : public std::enable_shared_from_this<KeyedSerializer> {
public:
    explicit KeyedSerializer(Runtime& runtime) : m_runtime(runtime) {}
    void post(const std::string& key, std::function<void()> job);

private:
    void drain(const std::string& key);

    Runtime& m_runtime;
    std::mutex m_mutex;
    std::map<std::string, std::deque<std::function<void()>>> m_queues;
};

}  // namespace vantel
