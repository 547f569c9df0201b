// What the WebSocket and workspace tests share: a small server program run
// with Python on 127.0.0.1, a window shell that records what it is asked, and
// a way to call one asynchronous command and wait for its answer.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/child_process.hpp"
#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "engine/ws_state.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"

namespace vantel::testing {

// A Python server started from a script the test writes. The script prints
// its port on the first line of its output once it listens.
class PythonServer {
public:
    PythonServer(const TempDir& dir, const std::string& name, const std::string& script,
                 std::vector<std::string> args = {}) {
        auto path = dir.write(name, script);
        SpawnOptions options;
        // The system's interpreter starts fastest; any python3 on the search
        // path will do otherwise.
        std::error_code ec;
        bool system = std::filesystem::exists("/usr/bin/python3", ec);
        options.argv = {system ? "/usr/bin/python3" : "python3", path.string()};
        for (auto& a : args) options.argv.push_back(a);
        options.search_path = true;
        options.in = Stdio::Null;
        options.out = Stdio::Pipe;
        options.err = Stdio::Inherit;
        auto started = spawn_child(options);
        if (auto* error = std::get_if<std::string>(&started)) {
            ADD_FAILURE() << "python3: " << *error;
            return;
        }
        m_child = std::get<Child>(started);
        std::string line;
        char c;
        while (::read(m_child.stdout_fd, &c, 1) == 1 && c != '\n') line.push_back(c);
        m_port = line.empty() ? 0 : std::stoi(line);
        if (m_port == 0) ADD_FAILURE() << "the server did not start";
    }
    ~PythonServer() {
        if (m_child.pid > 0) {
            ::kill(m_child.pid, SIGKILL);
            ::waitpid(m_child.pid, nullptr, 0);
        }
        close_fd(m_child.stdout_fd);
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    int port() const { return m_port; }
    std::string base(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_port); }

private:
    Child m_child;
    int m_port = 0;
};

struct WindowCall {
    std::string op;  // "exists", "close" or "create"
    std::string label;
    PageWindowSpec window;
};

// A window shell without windows of its own: it keeps a table of open labels,
// records every call, and can be told to fail.
class RecordingShell final : public ShellHandle {
public:
    RecordingShell() { m_states.manage(std::make_shared<WsState>()); }

    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back(std::string(event) + " " + payload_json);
        }
        if (on_settled) on_settled();
    }
    PathOrError app_data_dir() override { return {{}, "no folder"}; }

    bool window_exists(const std::string& label) override {
        std::lock_guard lock(m_mutex);
        note_start(label);
        m_calls.push_back({"exists", label, {}});
        return m_open.count(label) > 0;
    }
    std::optional<std::string> close_window(const std::string& label) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({"close", label, {}});
        if (close_error) {
            m_active.erase(label);
            return close_error;
        }
        m_open.erase(label);
        return std::nullopt;
    }
    std::optional<std::string> create_page_window(const PageWindowSpec& window) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({"create", window.label, window});
        m_active.erase(window.label);
        if (build_error) return build_error;
        if (m_open.count(window.label)) return std::string("label in use");
        m_open[window.label] = window;
        return std::nullopt;
    }
    std::optional<std::string> open_with_system(const std::string&) override { return "no"; }
    StateRegistry& states() override { return m_states; }

    // Pretends that a window is open under `label`.
    void add_open(const std::string& label) {
        std::lock_guard lock(m_mutex);
        m_open[label] = PageWindowSpec{label, "about:blank", "old"};
    }
    std::vector<std::string> log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    void note(const std::string& line) {
        std::lock_guard lock(m_mutex);
        m_log.push_back(line);
    }
    std::vector<WindowCall> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::map<std::string, PageWindowSpec> open_windows() {
        std::lock_guard lock(m_mutex);
        return m_open;
    }
    // How often one label's sequence (look up, close, create) began while an
    // earlier one for that label was still under way.
    int overlaps() {
        std::lock_guard lock(m_mutex);
        return m_overlaps;
    }

    std::optional<std::string> close_error;
    std::optional<std::string> build_error;

private:
    void note_start(const std::string& label) {
        if (!m_active.insert(label).second) ++m_overlaps;
    }

    std::mutex m_mutex;
    StateRegistry m_states;
    std::vector<std::string> m_log;
    std::vector<WindowCall> m_calls;
    std::map<std::string, PageWindowSpec> m_open;
    std::set<std::string> m_active;
    int m_overlaps = 0;
};

// Starts one asynchronous command with its arguments checked as the
// dispatcher checks them; the future holds its answer.
inline std::future<Reply> start_call(const CommandRows& commands, ShellHandle& shell, Runtime& runtime,
                                     const std::string& name, const json& raw) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    const CommandRow* command = find_row(commands, name);
    if (!command) {
        promise->set_value(Reply::failure("no such command"));
        return future;
    }
    auto extracted = extract_args(*command, raw);
    if (auto* error = std::get_if<std::string>(&extracted)) {
        promise->set_value(Reply::failure(*error));
        return future;
    }
    async_handler(commands, name)(CommandEnv{shell, runtime}, std::get<Args>(extracted),
                                  [promise](Reply reply) { promise->set_value(std::move(reply)); });
    return future;
}

// Waits for an answer; a call that never answers fails the test instead of
// hanging it.
inline Reply wait_answer(std::future<Reply>& future) {
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the command never answered";
        return Reply::failure("never answered");
    }
    return future.get();
}

inline Reply call(const CommandRows& commands, ShellHandle& shell, Runtime& runtime, const std::string& name,
                  const json& raw) {
    auto future = start_call(commands, shell, runtime, name, raw);
    return wait_answer(future);
}

}  // namespace vantel::testing
