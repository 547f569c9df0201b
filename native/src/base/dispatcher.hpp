// command_dispatch: the single entry for every call of a command by name.
#pragma once

#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"

namespace vantel {

class Dispatcher {
public:
    // Takes the rows the dispatcher serves. Two rows of one name are a
    // mistake of the program's own: it throws std::logic_error naming it.
    Dispatcher(ShellHandle& shell, Runtime& runtime, CommandRows rows);
    ~Dispatcher();

    // The row that serves `name`: the one of that exact name, else the family
    // whose name begins it; null when none does.
    const CommandRow* find(std::string_view name) const;

    // Takes over a call of one of the rows and answers it exactly once:
    // synchronous ones on their lane, in call order; asynchronous ones on the
    // runtime. Returns false, answering nothing, for a name no row serves.
    bool command_dispatch(std::string_view name, const json& args, Answer answer);

    // The same for a row found with find().
    void dispatch(const CommandRow& row, const json& args, Answer answer);

    // Runs `fn` on a lane's worker, behind the calls already waiting there.
    void post(Lane lane, std::function<void()> fn);

private:
    SerialWorker& worker(Lane lane);
    Reply run_sync(const CommandRow& row, const json& args);

    ShellHandle& m_shell;
    Runtime& m_runtime;
    const CommandRows m_rows;
    std::map<std::string_view, const CommandRow*> m_exact;
    std::vector<const CommandRow*> m_families;
    SerialWorker m_store;
    SerialWorker m_terminal;
    SerialWorker m_apps;
    SerialWorker m_files;
};

}  // namespace vantel
