#include "workspace/sibling_launcher.hpp"

#include "base/child_process.hpp"
#include "base/posix.hpp"
#include "base/runtime.hpp"

namespace vantel {

std::vector<std::string> terminal_launcher_command() {
#ifdef __APPLE__
    return {"open", "-n", "/Applications/Draxe Terminal.app"};
#else
    // `open` is no application starter on Linux (on Debian it can be openvt),
    // so the terminal's own launcher is started, with no arguments.
    return {"draxe-terminal"};
#endif
}

std::optional<std::string> launch_sibling_terminal(Runtime& runtime) {
    SpawnOptions options;
    options.argv = terminal_launcher_command();
    options.search_path = true;
    // The launcher must not take the program's input (in the headless harness
    // that is the request stream) nor write into its answers; its error
    // output is the program's own.
    options.in = Stdio::Null;
    options.out = Stdio::Null;
    options.err = Stdio::Inherit;
    auto started = spawn_child(options);
    if (auto* error = std::get_if<std::string>(&started)) return *error;
    pid_t pid = std::get<Child>(started).pid;
    try {
        runtime.spawn_thread([pid] { reap(pid); });
    } catch (...) {
        // Without a thread to collect it the launcher stays a zombie until
        // the program ends; the launch itself has happened.
    }
    return std::nullopt;
}

}  // namespace vantel
