// command_dispatch: the single entry for every call of a command by name.
#pragma once

#include <memory>
#include <string_view>

#include "base/commands.hpp"
#include "base/runtime.hpp"
#include "base/shell_handle.hpp"

namespace vantel {

class Dispatcher {
public:
    Dispatcher(ShellHandle& shell, Runtime& runtime, Handlers handlers);
    ~Dispatcher();

    // Takes over a call of one of the built commands and answers it exactly
    // once: synchronous ones on their state's worker, in call order;
    // asynchronous ones on the runtime. Returns false, answering nothing, for a
    // name that is not a built command.
    bool command_dispatch(std::string_view name, const json& args, Answer answer);

    // Whether `name` is one of the table's 31 names and its handler is built.
    bool handles(std::string_view name) const;

private:
    SerialWorker& lane(Lane which);
    const CommandSpec* spec_for(std::string_view name) const;

    ShellHandle& m_shell;
    Runtime& m_runtime;
    Handlers m_handlers;
    SerialWorker m_store;
    SerialWorker m_terminal;
    SerialWorker m_apps;
};

}  // namespace vantel
