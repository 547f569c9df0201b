/*
 * Routes each call to the row that serves it and answers it. The constructor indexes every row by
 * its exact name and collects the family rows, so find() tries the exact index first and then each
 * family as a prefix. dispatch() runs a synchronous row through run_sync, either on the calling
 * thread or queued on its lane's worker. It starts an asynchronous handler on the runtime or on a
 * lane, behind a wrapper that lets only its first answer through. Every task it queues captures a
 * runtime hold taken when the call arrives.
 */
#include "base/dispatcher.hpp"

#include <mutex>
#include <stdexcept>

namespace vantel {

Dispatcher::Dispatcher(ShellHandle& shell, Runtime& runtime, CommandRows rows)
    : m_shell(shell), m_runtime(runtime), m_rows(std::move(rows)) {
    for (const CommandRow& row : m_rows) {
        // emplace reports false for a name already in the index. The pointers stored point into
        // m_rows, which is const, so they stay valid for the dispatcher's life. A family row is
        // indexed by its exact name too.
        if (!m_exact.emplace(row.name, &row).second)
            throw std::logic_error("command " + std::string(row.name) + " is declared twice");
        if (row.family) m_families.push_back(&row);
    }
}

Dispatcher::~Dispatcher() = default;

// Any lane other than Store, Terminal and Files lands on the apps worker; a synchronous row with
// Lane::None runs there.
SerialWorker& Dispatcher::worker(Lane lane) {
    switch (lane) {
        case Lane::Store: return m_store;
        case Lane::Terminal: return m_terminal;
        case Lane::Files: return m_files;
        default: return m_apps;
    }
}

const CommandRow* Dispatcher::find(std::string_view name) const {
    if (auto it = m_exact.find(name); it != m_exact.end()) return it->second;
    // Families are tried in declaration order and the first whose name is a prefix wins; a family
    // "ab" serves "abc" only when no row is named "abc" exactly.
    for (const CommandRow* row : m_families)
        if (name.substr(0, row->name.size()) == row->name) return row;
    return nullptr;
}

void Dispatcher::post(Lane lane, std::function<void()> fn) {
    // Capturing the hold with the task keeps it while the task waits in the queue and while it
    // runs.
    worker(lane).post([fn = std::move(fn), hold = m_runtime.hold()] { fn(); });
}

Reply Dispatcher::run_sync(const CommandRow& row, const json& args) {
    CommandEnv env{m_shell, m_runtime};
    // A raw handler gets the JSON as it came; any other handler gets arguments extracted against
    // the row, and a failed extraction answers its text without calling the handler.
    if (const auto* raw = std::get_if<RawHandler>(&row.handler)) return (*raw)(env, args);
    auto extracted = extract_args(row, args);
    if (auto* error = std::get_if<std::string>(&extracted)) return Reply::failure(*error);
    return std::get<SyncHandler>(row.handler)(env, std::get<Args>(extracted));
}

void Dispatcher::dispatch(const CommandRow& row, const json& args, Answer answer) {
    const CommandRow* command = &row;
    auto hold = m_runtime.hold();
    if (const auto* handler = std::get_if<AsyncHandler>(&row.handler)) {
        // args is captured by value, since the caller's reference need not live until the task
        // runs.
        auto start = [this, command, handler, args, answer = std::move(answer), hold]() mutable {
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
            // Every copy of settle shares this state, so the handler may keep or pass on copies;
            // the mutex lets answers race from any thread, and the first taker finds the channel
            // while later ones find it empty.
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
                    // A moved-from std::function is left in an unspecified state, so it is emptied
                    // explicitly for later calls to see. Moving the hold into a local also gives
                    // it up at the first answer, rather than when the last copy of settle is
                    // destroyed.
                    pending->answer = nullptr;
                }
                if (answer) answer(std::move(reply));
            };
            // A handler that throws before it answered answers the throw.
            Reply thrown = guarded_reply([&] {
                (*handler)(CommandEnv{m_shell, m_runtime}, std::move(std::get<Args>(extracted)), settle);
                return Reply::null();
            });
            // A throw becomes a failure reply through settle; if the handler had already answered,
            // settle drops it.
            if (!thrown.ok) settle(std::move(thrown));
        };
        // One that names a lane starts there, behind the calls before it, and
        // answers later from wherever its work ends.
        if (row.lane == Lane::None) {
            m_runtime.post(std::move(start));
        } else {
            worker(row.lane).post(std::move(start));
        }
        return;
    }
    auto run = [this, command, args, answer = std::move(answer), hold] {
        answer(guarded_reply([&] { return run_sync(*command, args); }));
    };
    // Lane::Caller runs the row on the calling thread, so the answer is given before dispatch
    // returns.
    if (row.lane == Lane::Caller) {
        run();
    } else {
        worker(row.lane).post(std::move(run));
    }
}

}  // namespace vantel
