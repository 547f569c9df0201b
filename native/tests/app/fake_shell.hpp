// A shell handle for tests: records every event and has no windows.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/windowless_shell.hpp"

namespace vantel::testing {

class FakeShell final : public WindowlessShell {
public:
    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        {
            std::lock_guard lock(m_mutex);
            m_events.emplace_back(std::string(event), std::move(payload_json));
        }
        if (on_settled) on_settled();
    }
    PathOrError app_data_dir() override { return {m_data_dir, m_data_dir_error}; }
    std::optional<std::string> open_with_system(const std::string& url) override {
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
        return std::nullopt;
    }

    // A primary selection of its own, once a test has given it one.
    std::optional<std::string> set_primary_selection(const std::string& text) override {
        if (!m_has_selection) return WindowlessShell::set_primary_selection(text);
        std::lock_guard lock(m_mutex);
        m_primary = text;
        return std::nullopt;
    }
    void read_primary_selection(std::function<void(Reply)> answer) override {
        if (!m_has_selection) return WindowlessShell::read_primary_selection(std::move(answer));
        std::string text;
        {
            std::lock_guard lock(m_mutex);
            text = m_primary;
        }
        answer(Reply::success(json(text)));
    }

    std::vector<std::pair<std::string, std::string>> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> opened() {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

    std::filesystem::path m_data_dir;
    // Set to make resolving the data folder fail with this text.
    std::string m_data_dir_error;
    // Set to give the shell a primary selection.
    bool m_has_selection = false;

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_events;
    std::vector<std::string> m_opened;
    std::string m_primary;
};

}  // namespace vantel::testing
