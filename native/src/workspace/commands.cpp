// The workspace commands that reach outside pages: the embeddability probe and
// the windows that show such pages on their own.
#include "workspace/commands.hpp"

#include <memory>
#include <mutex>

#include "base/runtime.hpp"
#include "workspace/external_window.hpp"
#include "workspace/probe.hpp"

namespace vantel {

Seam workspace_seam() {
    // "ok" when the page may be framed, else why not; the address the
    // probe ended at, as a browser writes it.
    return {.records = {{"ProbeResult",
                         {{"embeddable", Type::boolean()}, {"reason", Type::text()}, {"final_url", Type::text()}}}}};
}

CommandRows workspace_commands() {
    using K = ArgKind;
    AsyncHandler probe = [](CommandEnv env, Args args, Answer answer) {
        // The client blocks for up to two requests; it gets a thread of its own
        // so the runtime's pool stays free.
        env.runtime.spawn_thread([url = args.text("url"), answer = std::move(answer)] {
            answer(guarded_reply([&] { return probe_url(url); }));
        });
    };

    // One serializer per set of rows: calls under one label wait for each
    // other, so the window that remains is the one the last call asked for.
    auto windows = std::make_shared<std::shared_ptr<KeyedSerializer>>();
    auto windows_mutex = std::make_shared<std::mutex>();
    AsyncHandler open_window = [windows, windows_mutex](CommandEnv env, Args args, Answer answer) {
        auto planned = plan_external_window(args.text("url"), args.opt_text("title"), args.opt_text("reuseLabel"));
        if (auto* error = std::get_if<std::string>(&planned)) {
            answer(Reply::failure(*error));
            return;
        }
        std::shared_ptr<KeyedSerializer> serializer;
        {
            std::lock_guard lock(*windows_mutex);
            if (!*windows) *windows = std::make_shared<KeyedSerializer>(env.runtime);
            serializer = *windows;
        }
        ExternalWindowPlan plan = std::get<ExternalWindowPlan>(planned);
        ShellHandle& shell = env.shell;
        serializer->post(plan.label, [&shell, plan, answer = std::move(answer)] {
            answer(guarded_reply([&] { return open_planned_window(shell, plan); }));
        });
    };
    return {
        CommandRow{"probe_url", {{"url", K::Text}}, Lane::None, probe}.answering(Type::record("ProbeResult")),
        {"open_external_webview",
         {{"url", K::Text}, {"title", K::OptText}, {"reuseLabel", K::OptText}},
         Lane::None,
         open_window},
    };
}

}  // namespace vantel
