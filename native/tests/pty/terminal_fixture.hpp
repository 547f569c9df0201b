// A terminal session driven in-process: the pty command rows as the table
// holds them, a shell handle that records every event and acknowledges the
// output it takes, as the page does (and can hold back the delivery of
// "pty://data" like a page that has stopped reading), and waits with a
// generous deadline for the output a test expects.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"
#include "pty/commands.hpp"
#include "pty/data_pump.hpp"
#include "pty/pty_state.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"
#include "support/windowless_shell.hpp"

namespace vantel::testing {

struct Event {
    std::string name;
    json payload;
};

class RecordingShell final : public WindowlessShell {
public:
    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        bool hold = false;
        size_t units = 0;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back({std::string(event), json::parse(payload_json)});
            if (event == "pty://data") units = page_length(m_events.back().payload.get<std::string>());
            if (m_holding && event == "pty://data" && on_settled) {
                m_held.push_back(std::move(on_settled));
                m_held_units.push_back(units);
                m_held_bytes += payload_json.size();
                hold = true;
            }
        }
        m_cv.notify_all();
        if (hold) return;
        if (on_settled) on_settled();
        acknowledge(units);
    }

    // Keeps "pty://data" events undelivered until release_held().
    void hold_data() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release_held() {
        std::vector<std::function<void()>> held;
        std::vector<size_t> units;
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
            held.swap(m_held);
            units.swap(m_held_units);
            m_held_bytes = 0;
        }
        for (size_t i = 0; i < held.size(); ++i) {
            held[i]();
            acknowledge(units[i]);
        }
    }
    size_t held_bytes() {
        std::lock_guard lock(m_mutex);
        return m_held_bytes;
    }

    std::vector<Event> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    // Every "pty://data" text since event number `from`, joined.
    std::string output(size_t from = 0) {
        std::lock_guard lock(m_mutex);
        std::string out;
        for (size_t i = from; i < m_events.size(); ++i)
            if (m_events[i].name == "pty://data") out += m_events[i].payload.get<std::string>();
        return out;
    }
    size_t count(const std::string& name) {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& e : m_events) n += e.name == name;
        return n;
    }

    // Waits until `done()` holds (checked under the event lock after every
    // event); false after the deadline.
    bool wait_until(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] {
            lock.unlock();
            bool ok = done();
            lock.lock();
            return ok;
        });
    }
    bool wait_for_output(const std::string& text, size_t from = 0) {
        return wait_until([&] { return output(from).find(text) != std::string::npos; });
    }
    bool wait_for_count(const std::string& name, size_t n) {
        return wait_until([&] { return count(name) >= n; });
    }

private:
    void acknowledge(size_t units) {
        if (!units) return;
        if (auto state = m_states.try_get<PtyState>())
            if (auto flow = state->current_flow()) flow->acknowledge(units);
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
    std::vector<size_t> m_held_units;
    size_t m_held_bytes = 0;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Text that the shell prints but its echoed command line does not contain:
// the quotes split the word in the typed line only.
inline std::string printed_marker(const std::string& word) {
    return "printf '%s\\n' '" + word.substr(0, 1) + "''" + word.substr(1) + "'";
}

class TerminalTest : public ::testing::Test {
protected:
    // The shell starts with an empty home folder, so no start-up file of the
    // machine's user runs in it.
    TerminalTest() : shell_env("SHELL", std::string("/bin/sh")), home_env("HOME", home.path().string()) {
        state = std::make_shared<PtyState>();
        shell.states().manage(state);
    }
    ~TerminalTest() override {
        call("pty_kill");
        // The session's threads hold the runtime until their last event.
        runtime.wait_idle();
    }

    Reply call(const std::string& name, const json& raw = json::object()) {
        const CommandRow* command = find_row(commands, name);
        EXPECT_NE(command, nullptr) << name;
        auto extracted = extract_args(*command, raw);
        if (auto* error = std::get_if<std::string>(&extracted)) return Reply::failure(*error);
        CommandEnv env{shell, runtime};
        return sync_handler(commands, name)(env, std::get<Args>(extracted));
    }
    Reply spawn(std::optional<std::string> cwd = std::nullopt, int rows = 24, int cols = 80) {
        return call("pty_spawn", {{"rows", rows}, {"cols", cols}, {"cwd", cwd ? json(*cwd) : json(nullptr)}});
    }
    Reply write(const std::string& data) { return call("pty_write", {{"data", data}}); }

    // Runs one command line and answers what it printed, found between two
    // markers that its echoed command line does not contain.
    std::string run_line(const std::string& line) {
        size_t from = shell.events().size();
        std::string n = std::to_string(++m_lines);
        std::string begin = "begin-" + n + "\r\n", end = "end-" + n + "\r\n";
        EXPECT_TRUE(
            write(printed_marker("begin-" + n) + "; " + line + "; " + printed_marker("end-" + n) + "\n").ok);
        EXPECT_TRUE(shell.wait_for_output(end, from)) << line << "\n" << shell.output(from);
        std::string out = shell.output(from);
        size_t start = out.find(begin);
        if (start == std::string::npos) return out;
        start += begin.size();
        return out.substr(start, out.find(end, start) - start);
    }

    ScopedEnv shell_env;
    TempDir home;
    ScopedEnv home_env;
    RecordingShell shell;
    Runtime runtime{2};
    std::shared_ptr<PtyState> state;
    CommandRows commands = pty_commands();

private:
    int m_lines = 0;
};

}  // namespace vantel::testing
