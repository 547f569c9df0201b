// The dispatcher: the rows the program serves, found by name, and each call
// run on its row's lane or on the runtime and answered exactly once.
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

    // Takes over a call of a row found with find() and answers it exactly
    // once: synchronous rows on their lane, in call order; asynchronous ones
    // on the runtime, or started on the lane they name.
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
