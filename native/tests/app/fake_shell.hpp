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

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_events;
    std::vector<std::string> m_opened;
};

}  // namespace vantel::testing
