#include "app/core.hpp"

#include "app/command_table.hpp"
#include "app/startup.hpp"
#include "base/home.hpp"

namespace vantel {

Core::Core(ShellHandle& shell, CommandRows shell_rows, CommandRows extra)
    : m_shell(shell), m_scope(home_folder()) {
    // The states come first: no thread of the program exists before them.
    register_states(shell.states());
    m_runtime = std::make_unique<Runtime>();
    CommandRows rows = page_rows(m_scope, std::move(shell_rows));
    append_rows(rows, std::move(extra));
    m_dispatcher = std::make_unique<Dispatcher>(shell, *m_runtime, std::move(rows));
}

Core::~Core() = default;

std::string Core::set_up() { return setup_hook(m_shell.states(), m_shell.app_data_dir()); }

void Core::call(std::string_view name, const json& args, Caller caller, Answer answer) {
    const CommandRow* row = m_dispatcher->find(name);
    bool shell_name = name.substr(0, kShellPrefix.size()) == kShellPrefix;
    // Every name under the shell's prefix is the main window's, known or not.
    bool main_only = row ? row->callers == Callers::MainWindow : shell_name;
    if (main_only && caller != Caller::MainWindow) {
        answer(Reply::failure("not allowed: " + std::string(name)));
        return;
    }
    if (row) {
        m_dispatcher->dispatch(*row, args, std::move(answer));
        return;
    }
    if (!shell_name) {
        answer(Reply::failure("command " + std::string(name) + " not found"));
        return;
    }
    // Answered behind the operations already called, like a known one.
    m_dispatcher->post(Lane::Files, [answer = std::move(answer), name = std::string(name)] {
        answer(Reply::failure("shell operation " + name + " not found"));
    });
}

}  // namespace vantel
