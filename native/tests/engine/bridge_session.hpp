// Drives the vantel-bridge harness as a child process: requests in, answer and
// event lines out, with a private environment (engine paths, home, data).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "base/reply.hpp"
#include "support/temp_dir.hpp"

namespace vantel::testing {

// The interpreter the fixtures are written for; tests that need it skip
// without it.
inline const char* kPython = "/usr/bin/python3";

inline bool have_python() { return ::access(kPython, X_OK) == 0; }

// Writes an executable fixture.
inline std::filesystem::path write_script(const TempDir& dir, const std::string& rel, const std::string& text) {
    auto path = dir.write(rel, text);
    ::chmod(path.c_str(), 0755);
    return path;
}

// What an answer line says, without its id: {"ok": value} or {"err": text}.
inline json said(json line) {
    line.erase("id");
    return line;
}

// The answer of a command that started work and has nothing to return.
inline const json kOkNull = {{"ok", nullptr}};

class BridgeSession {
public:
    // A guard against a hung harness, not a measure of speed.
    static constexpr int kStallMs = 20000;

    explicit BridgeSession(std::map<std::string, std::string> env, std::vector<std::string> unset = {},
                           std::optional<std::string> cwd = std::nullopt) {
        SpawnOptions options;
        options.cwd = std::move(cwd);
        options.argv = {VANTEL_BRIDGE_BIN};
        options.set_env = std::move(env);
        // The test's own environment never chooses the engine.
        if (!options.set_env.count("OSTREL_BIN")) unset.push_back("OSTREL_BIN");
        options.unset_env = std::move(unset);
        options.err = Stdio::Inherit;
        auto spawned = spawn_child(options);
        if (auto* error = std::get_if<std::string>(&spawned)) throw std::runtime_error("spawn bridge: " + *error);
        m_child = std::get<Child>(spawned);
    }

    ~BridgeSession() {
        close_fd(m_child.stdin_fd);
        close_fd(m_child.stdout_fd);
        if (m_child.pid > 0) {
            int status;
            ::waitpid(m_child.pid, &status, 0);
        }
    }

    void send(const json& request) {
        std::string line = request.dump() + "\n";
        if (::write(m_child.stdin_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("write to bridge failed");
    }

    // Sends a command and returns its answer line, keeping every line read
    // before it.
    json call(const std::string& cmd, const json& args = json::object()) {
        int id = ++m_next_id;
        send({{"id", id}, {"cmd", cmd}, {"args", args}});
        return wait_for([id](const json& line) { return line.contains("id") && line["id"] == id; });
    }

    // Reads lines until one matches; every line read is kept in `lines()`.
    json wait_for(const std::function<bool(const json&)>& match) {
        for (;;) {
            json line = next_line();
            if (line.is_null()) throw std::runtime_error("bridge output ended before the awaited line");
            if (match(line)) return line;
        }
    }

    json wait_for_event(const std::string& event, int count = 1) {
        int seen = 0;
        for (const auto& l : m_lines)
            if (l.value("event", "") == event) ++seen;
        if (seen >= count) return json();
        return wait_for([&](const json& line) { return line.value("event", "") == event && ++seen >= count; });
    }

    // Ends the input, reads to the end of the output and returns every line.
    const std::vector<json>& finish() {
        close_fd(m_child.stdin_fd);
        while (!next_line().is_null()) {
        }
        int status = 0;
        ::waitpid(m_child.pid, &status, 0);
        m_child.pid = -1;
        m_exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_lines;
    }

    const std::vector<json>& lines() const { return m_lines; }
    int exit_status() const { return m_exit_status; }

    // Kills the harness at once, as a crash or a kill would end it, and reaps it.
    void kill_now() {
        if (m_child.pid <= 0) return;
        ::kill(m_child.pid, SIGKILL);
        ::waitpid(m_child.pid, nullptr, 0);
        m_child.pid = -1;
    }

    // The payloads of every push of `event`, in order.
    std::vector<json> payloads(const std::string& event) const {
        std::vector<json> out;
        for (const auto& l : m_lines)
            if (l.value("event", "") == event) out.push_back(l["payload"]);
        return out;
    }

    // Every event line as "channel payload" text, in order.
    std::vector<std::string> event_texts() const {
        std::vector<std::string> out;
        for (const auto& l : m_lines)
            if (l.contains("event")) out.push_back(l["event"].get<std::string>() + " " + l["payload"].dump());
        return out;
    }

private:
    // The next output line parsed, or null at the end of the output.
    json next_line() {
        for (;;) {
            auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string text = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                json line = json::parse(text);
                m_lines.push_back(line);
                return line;
            }
            if (m_child.stdout_fd < 0) return nullptr;
            pollfd p{m_child.stdout_fd, POLLIN, 0};
            int ready = ::poll(&p, 1, kStallMs);
            if (ready == 0) {
                std::string seen;
                for (const auto& l : m_lines) seen += "\n  " + l.dump();
                throw std::runtime_error("bridge stalled after:" + seen);
            }
            if (ready < 0 && errno == EINTR) continue;
            char chunk[65536];
            ssize_t n = ::read(m_child.stdout_fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                close_fd(m_child.stdout_fd);
                continue;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    Child m_child;
    std::string m_buffer;
    std::vector<json> m_lines;
    int m_next_id = 0;
    int m_exit_status = -1;
};

// A temporary home with the data folder the harness opens its store in.
struct EngineHome {
    TempDir dir;

    std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> out = {
            {"HOME", dir.path().string()},
            {"XDG_DATA_HOME", (dir.path() / "data").string()},
        };
        for (auto& [k, v] : extra) out[k] = v;
        return out;
    }
};

}  // namespace vantel::testing
