// The part of a test's shell handle that every test shares: no windows, no
// system opener, no data folder, and a registry of its own for the states.
// A test's shell adds how it takes events.
#pragma once

#include <optional>
#include <string>

#include "base/shell_handle.hpp"
#include "base/state_registry.hpp"

namespace vantel::testing {

class WindowlessShell : public ShellHandle {
public:
    PathOrError app_data_dir() override { return {"/nonexistent", {}}; }
    bool window_exists(const std::string&) override { return false; }
    std::optional<std::string> close_window(const std::string&) override { return "no windows"; }
    std::optional<std::string> create_page_window(const PageWindowSpec&) override { return "no windows"; }
    std::optional<std::string> open_with_system(const std::string&) override { return "no windows"; }
    StateRegistry& states() override { return m_states; }

protected:
    StateRegistry m_states;
};

}  // namespace vantel::testing
