#include "engine/introspect.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/child_process.hpp"
#include "base/posix.hpp"
#include "base/runtime.hpp"
#include "base/text.hpp"
#include "engine/bridge.hpp"
#include "engine/json_text.hpp"

namespace vantel {

const std::string_view kIntrospectionScript = R"PY(import json
import os
import sys

# The engine project holds the interpreter in .venv/bin: three levels up.
root = os.path.dirname(os.path.dirname(os.path.dirname(sys.executable)))
sys.path.insert(0, root)


def first_doc_line(fn):
    doc = getattr(fn, "__doc__", None) or ""
    lines = doc.strip().splitlines()
    return lines[0][:240] if lines else ""


try:
    import tools

    entries = []
    for fn in tools.user_functions:
        name = getattr(fn, "__name__", None)
        if name is None:
            name = str(fn)
        entries.append({"name": name, "doc": first_doc_line(fn)})
    tool_list = sorted(entries, key=lambda entry: entry["name"])
except Exception as e:
    tool_list = [{"name": "_error", "doc": "tools import failed: " + str(e)}]

try:
    from config.agent_config import MODEL_CHAIN

    model_list = []
    for entry in MODEL_CHAIN:
        description = entry.get("description") or ""
        model_list.append(
            {
                "name": entry.get("name", "?"),
                "kind": entry.get("kind", ""),
                "tier": entry.get("tier", ""),
                "provider": entry.get("provider", ""),
                "description": description[:240],
            }
        )
except Exception as e:
    model_list = [{"name": "_error", "description": "MODEL_CHAIN import failed: " + str(e)}]

print(json.dumps({"tools": tool_list, "models": model_list, "source": root}))
)PY";

namespace {

bool path_exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

struct Captured {
    std::string out;
    std::string err;
    int status = 0;
};

// Reads both output streams to their ends together, so that a large output on
// either cannot stall the interpreter, then reaps it. Returns the system's
// error text on failure.
std::variant<Captured, std::string> capture(Child& child) {
    Captured captured;
    pollfd fds[2] = {{child.stdout_fd, POLLIN, 0}, {child.stderr_fd, POLLIN, 0}};
    std::string* sinks[2] = {&captured.out, &captured.err};
    int open = 2;
    char buffer[8192];
    std::string failure;
    while (open > 0 && failure.empty()) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = read_some(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                if (got < 0) failure = std::strerror(errno);
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    child.stdout_fd = child.stderr_fd = -1;
    // Neither the script nor anything it started in its group outlives it.
    end_child_group(child);
    int status = 0;
    pid_t rc = reap(child.pid, &status);
    if (rc < 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) return failure;
    captured.status = status;
    return captured;
}

Reply run_introspection() {
    const std::string engine = resolve_binary();
    if (!path_exists(engine)) return Reply::failure("ostrel venv not found at " + engine);
    const std::string python = interpreter_beside(engine);
    if (!path_exists(python)) return Reply::failure("python not found at " + python);

    SpawnOptions options;
    options.argv = {python, "-c", std::string(kIntrospectionScript)};
    // The script reads nothing; the program's own input (the command stream,
    // in the headless harness) must not reach it.
    options.in = Stdio::Null;
    // An interpreter that closes its output and lingers is ended with its
    // group, and none outlives the program.
    options.own_process_group = true;
    options.end_with_program = true;
    auto spawned = spawn_child(options);
    if (auto* error = std::get_if<std::string>(&spawned)) return Reply::failure("introspect spawn: " + *error);
    auto result = capture(std::get<Child>(spawned));
    if (auto* error = std::get_if<std::string>(&result)) return Reply::failure("introspect spawn: " + *error);
    const Captured& captured = std::get<Captured>(result);
    bool exited_ok = WIFEXITED(captured.status) && WEXITSTATUS(captured.status) == 0;
    return introspection_reply(exited_ok, captured.out, captured.err);
}

}  // namespace

std::string interpreter_beside(const std::string& engine_path) {
    std::string path = engine_path;
    // A trailing separator does not make an empty last component.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "python";
    return path.substr(0, slash + 1) + "python";
}

Reply introspection_reply(bool exited_ok, const std::string& out, const std::string& err) {
    if (!exited_ok) return Reply::failure("introspect failed: " + sanitize_utf8(err));
    std::string parse_error;
    json value = parse_json_value(sanitize_utf8(out), &parse_error);
    if (value.is_discarded()) return Reply::failure("introspect parse: " + parse_error);
    json tools = json::array(), models = json::array(), source = "";
    if (value.is_object()) {
        if (auto it = value.find("tools"); it != value.end() && it->is_array()) tools = *it;
        if (auto it = value.find("models"); it != value.end() && it->is_array()) models = *it;
        if (auto it = value.find("source"); it != value.end() && it->is_string()) source = *it;
    }
    // The record keeps its declared member order; the engine's entries are
    // written with their members sorted, like every object taken from outside.
    return Reply{true, "{\"tools\":" + to_text(tools) + ",\"models\":" + to_text(models) +
                           ",\"source\":" + to_text(source) + "}"};
}

void ostrel_introspect(CommandEnv env, Args, Answer answer) {
    // The interpreter may run for as long as the engine's imports take; it is
    // waited for on a thread of its own so the pool stays free.
    env.runtime.spawn_thread([answer = std::move(answer)] { answer(guarded_reply(run_introspection)); });
}

}  // namespace vantel
