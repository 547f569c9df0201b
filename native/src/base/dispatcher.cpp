#include "base/dispatcher.hpp"

#include <exception>
#include <mutex>

namespace vantel {

namespace {

// Exceptions stay on this side of the bridge: a handler that throws answers an
// error instead of leaving the call unanswered.
Reply guarded(const std::function<Reply()>& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        return Reply::failure(std::string("internal error: ") + e.what());
    } catch (...) {
        return Reply::failure("internal error");
    }
}

}  // namespace

Dispatcher::Dispatcher(ShellHandle& shell, Runtime& runtime, Handlers handlers)
    : m_shell(shell), m_runtime(runtime), m_handlers(std::move(handlers)) {}

Dispatcher::~Dispatcher() = default;

SerialWorker& Dispatcher::lane(Lane which) {
    switch (which) {
        case Lane::Store: return m_store;
        case Lane::Terminal: return m_terminal;
        default: return m_apps;
    }
}

const CommandSpec* Dispatcher::spec_for(std::string_view name) const {
    if (const CommandSpec* command = find_command(name)) return command;
    for (const auto& command : m_handlers.extra_specs)
        if (command.name == name) return &command;
    return nullptr;
}

bool Dispatcher::handles(std::string_view name) const {
    const CommandSpec* command = spec_for(name);
    if (!command) return false;
    return command->runs == Runs::Sync ? m_handlers.sync.count(name) > 0 : m_handlers.async.count(name) > 0;
}

bool Dispatcher::command_dispatch(std::string_view name, const json& args, Answer answer) {
    const CommandSpec* command = spec_for(name);
    if (!command || !handles(name)) return false;
    auto hold = m_runtime.hold();
    if (command->runs == Runs::Sync) {
        const SyncHandler& handler = m_handlers.sync.find(name)->second;
        lane(command->lane).post([this, command, &handler, args, answer = std::move(answer), hold] {
            Reply reply = guarded([&] {
                auto extracted = extract_args(*command, args);
                if (auto* error = std::get_if<std::string>(&extracted)) return Reply::failure(*error);
                CommandEnv env{m_shell, m_runtime};
                return handler(env, std::get<Args>(extracted));
            });
            answer(std::move(reply));
        });
        return true;
    }
    const AsyncHandler& handler = m_handlers.async.find(name)->second;
    m_runtime.post([this, command, &handler, args, answer = std::move(answer), hold]() mutable {
        auto extracted = extract_args(*command, args);
        if (auto* error = std::get_if<std::string>(&extracted)) {
            answer(Reply::failure(*error));
            return;
        }
        // The answer channel keeps the hold until the handler has answered,
        // and lets only the first answer through.
        struct Pending {
            std::mutex mutex;
            Answer answer;
            Runtime::Hold hold;
        };
        auto pending = std::make_shared<Pending>();
        pending->answer = std::move(answer);
        pending->hold = hold;
        Answer settle = [pending](Reply reply) {
            Answer answer;
            Runtime::Hold hold;
            {
                std::lock_guard lock(pending->mutex);
                answer = std::move(pending->answer);
                hold = std::move(pending->hold);
                pending->answer = nullptr;
            }
            if (answer) answer(std::move(reply));
        };
        try {
            handler(CommandEnv{m_shell, m_runtime}, std::move(std::get<Args>(extracted)), settle);
        } catch (const std::exception& e) {
            settle(Reply::failure(std::string("internal error: ") + e.what()));
        }
    });
    return true;
}

}  // namespace vantel
