// The program's core, one for the window program and one for the headless
// harness alike: the shared states, the set-up hook, the runtime, the file
// scope and the dispatcher over every command and shell operation, assembled
// in one order, and the one routing of the page's calls with its error texts.
// The shells keep what is theirs: windows, the scheme and the view policy, or
// the line protocol.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/shell_ops.hpp"
#include "base/commands.hpp"
#include "base/dispatcher.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"

namespace vantel {

// Where a call comes from. The headless harness answers as the main window
// does, since whoever drives it may use every operation.
enum class Caller { MainWindow, OtherWindow };

class Core {
public:
    // Registers the states, then builds the runtime, the file scope and the
    // dispatcher over the program's commands, the shell's operations,
    // `shell_rows` (the shell's own window operations) and `extra` (commands
    // that only benchmarks and tests add). A name declared twice throws.
    Core(ShellHandle& shell, CommandRows shell_rows, CommandRows extra = {});
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Runs the set-up hook: the shell calls it once, after the windows it
    // opens at start and before it delivers the first call. Returns the fatal
    // message, or an empty text.
    std::string set_up();

    // Routes one call of the page and answers it exactly once: a command or
    // operation by its row, "not allowed: NAME" for a main-window operation
    // from another window, "shell operation NAME not found" for an unknown
    // operation and "command NAME not found" for any other unknown name.
    void call(std::string_view name, const json& args, Caller caller, Answer answer);

    Runtime& runtime() { return *m_runtime; }

private:
    ShellHandle& m_shell;
    FileScope m_scope;
    // Outlives the dispatcher, whose workers still hold it as they finish.
    std::unique_ptr<Runtime> m_runtime;
    std::unique_ptr<Dispatcher> m_dispatcher;
};

}  // namespace vantel
