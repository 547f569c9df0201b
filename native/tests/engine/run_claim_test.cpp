// A run's claim is given back before its last push: a run started from the
// very push that ends the one before is accepted, whichever kinds the two are.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.hpp"
#include "engine/commands.hpp"
#include "engine/ostrel_state.hpp"
#include "engine/bridge_session.hpp"
#include "support/rows.hpp"
#include "support/windowless_shell.hpp"

namespace vantel {
namespace {

// Sets an environment variable for one test and puts back what it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A shell that, on the push that ends the first run, starts the next one
// from within that push and waits there for its answer, so that the ending
// run can go no further before the answer is in.
class ChainingShell final : public testing::WindowlessShell {
public:
    ChainingShell(Runtime& runtime, int ending_eof, std::string next, json next_args)
        : m_runtime(runtime), m_ending_eof(ending_eof), m_next(std::move(next)), m_next_args(std::move(next_args)) {
        m_states.manage(std::make_shared<OstrelState>());
    }

    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        bool chain = false;
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back(std::string(event) + " " + payload_json);
            if (event == "vrem://eof") chain = ++m_eofs == m_ending_eof;
        }
        if (chain) {
            std::promise<Reply> answered;
            auto future = answered.get_future();
            const CommandRow& row = testing::row_named(m_rows, m_next);
            auto args = extract_args(row, m_next_args);
            testing::async_handler(m_rows, m_next)(CommandEnv{*this, m_runtime}, std::get<Args>(args),
                                                   [&answered](Reply reply) { answered.set_value(std::move(reply)); });
            // A guard against a hang, not a measure.
            Reply reply = future.wait_for(std::chrono::seconds(60)) == std::future_status::ready
                              ? future.get()
                              : Reply::failure("never answered");
            std::lock_guard lock(m_mutex);
            m_next_answer = reply.ok ? "ok " + reply.value : "err " + reply.value;
        }
        if (on_settled) on_settled();
        m_changed.notify_all();
    }

    // Waits until `count` ends of stream have been pushed in all.
    bool wait_eofs(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_eofs >= count; });
    }

    // The next run's answer, once the push that ended the first has had it.
    std::string next_answer() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return !m_next_answer.empty(); });
        return m_next_answer;
    }
    std::vector<std::string> log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    Runtime& m_runtime;
    CommandRows m_rows = engine_commands();
    int m_ending_eof;
    std::string m_next;
    json m_next_args;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log;
    int m_eofs = 0;
    std::string m_next_answer;
};

json chat_args() { return {{"messages", {{{"role", "user"}, {"content", "go"}}}}, {"model", nullptr}}; }

TEST(RunClaimTest, ARunStartedFromThePushThatEndsTheOneBeforeIsAccepted) {
    testing::EngineHome home;
    // The engine reads its request, answers, and exits with the code written
    // in the file beside it.
    auto engine = testing::write_script(home.dir, "engine/ostrel",
                                        "#!/bin/sh\nread line\necho '{\"type\":\"ready\"}'\n"
                                        "echo '{\"type\":\"done\"}'\nexit $(cat \"$(dirname \"$0\")/code\")\n");
    // The sidecar writes one frame holding 1 and ends.
    testing::write_script(home.dir, "Projects/ostrel-kestrane-draxelm-engine/.venv/bin/python",
                          "#!/bin/sh\nprintf '\\000\\000\\000\\0011'\n");
    ScopedEnv home_env("HOME", home.dir.path().string());
    ScopedEnv bin_env("OSTREL_BIN", engine.string());

    struct Case {
        const char* first;
        int exit_code;   // the engine's, for a first run on the engine
        int ending_eof;  // which end of stream is the run's last push
        const char* next;
    } cases[] = {
        {"start_dry_run", 0, 1, "start_dry_run"},
        {"start_dry_run", 0, 1, "ostrel_chat"},
        {"ostrel_chat", 0, 1, "ostrel_chat"},
        {"ostrel_chat", 0, 1, "start_dry_run"},
        {"ostrel_chat", 3, 2, "ostrel_chat"},
        {"ostrel_chat", 3, 2, "start_dry_run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " exiting " + std::to_string(c.exit_code) + ", then " + c.next);
        home.dir.write("engine/code", std::to_string(c.exit_code));
        Runtime runtime(2);
        const std::string next = c.next;
        ChainingShell shell(runtime, c.ending_eof, next,
                            next == "ostrel_chat" ? chat_args() : json{{"prompt", "again"}});
        CommandRows rows = engine_commands();
        const std::string first = c.first;
        json first_args = first == "ostrel_chat" ? chat_args() : json{{"prompt", "go"}};
        std::promise<Reply> started;
        auto future = started.get_future();
        auto args = extract_args(testing::row_named(rows, first), first_args);
        testing::async_handler(rows, first)(CommandEnv{shell, runtime}, std::get<Args>(args),
                                            [&started](Reply reply) { started.set_value(std::move(reply)); });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        ASSERT_TRUE(future.get().ok);
        EXPECT_EQ(shell.next_answer(), "ok null");
        // The next run's own ends follow once it has run too.
        if (shell.next_answer() == "ok null") {
            EXPECT_TRUE(shell.wait_eofs(c.ending_eof + (next == "ostrel_chat" ? c.ending_eof : 1)))
                << ::testing::PrintToString(shell.log());
        }
        runtime.wait_idle();
    }
}

}  // namespace
}  // namespace vantel
