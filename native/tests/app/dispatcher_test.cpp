// The command table and the dispatcher: names, argument conversion and errors,
// where commands run, and that every call is answered once.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <set>
#include <thread>

#include "app/command_table.hpp"
#include "app/fake_shell.hpp"
#include "base/dispatcher.hpp"
#include "support/dispatch.hpp"

namespace vantel {
namespace {

// Writes what a handler received, so a test sees the converted arguments.
json received(const CommandRow& command, const Args& args) {
    // Builds an object of key to converted value, using each declared kind to choose the accessor,
    // so a test sees the dispatcher's conversion rather than the raw input. An absent optional is
    // written as "<absent>" to keep it apart from null or an empty value. Each message becomes a
    // [role, content] pair, so extra members do not show.
    json out = json::object();
    for (const auto& arg : command.args) {
        std::string key(arg.key);
        switch (arg.kind) {
            case ArgKind::Text: out[key] = args.text(key); break;
            case ArgKind::OptText: out[key] = args.opt_text(key) ? json(*args.opt_text(key)) : json("<absent>"); break;
            case ArgKind::Bool: out[key] = args.boolean(key); break;
            case ArgKind::OptBool: out[key] = args.opt_bool(key) ? json(*args.opt_bool(key)) : json("<absent>"); break;
            case ArgKind::U16: out[key] = args.u16(key); break;
            case ArgKind::OptI64: out[key] = args.opt_i64(key) ? json(*args.opt_i64(key)) : json("<absent>"); break;
            case ArgKind::Messages: {
                json list = json::array();
                for (const auto& m : args.messages(key)) list.push_back({m.role, m.content});
                out[key] = list;
                break;
            }
        }
    }
    return out;
}

// The program's table, built once for the tests that read its rows.
const CommandRows& command_table() {
    // The function-local static builds the table once, on first use. The reference stays valid for
    // the whole run, which lets echo handlers keep pointers into it.
    static const CommandRows table = program_commands();
    return table;
}

// Every command of the table bound to a handler that echoes its arguments.
CommandRows echo_commands() {
    CommandRows rows;
    for (const auto& command : command_table()) {
        // The pointer into the static table outlives every dispatcher, so the handlers capture it
        // instead of a copy of the row.
        const CommandRow* s = &command;
        // Only name, arguments and lane are copied; the other fields take their defaults. The
        // handler's kind follows the row's runs(), so each command keeps its sync or async path.
        CommandRow echo{command.name, command.args, command.lane, {}};
        if (command.runs() == Runs::Sync) {
            echo.handler = SyncHandler([s](CommandEnv&, const Args& args) { return Reply::success(received(*s, args)); });
        } else {
            echo.handler = AsyncHandler([s](CommandEnv, Args args, Answer answer) {
                answer(Reply::success(received(*s, args)));
            });
        }
        rows.push_back(std::move(echo));
    }
    return rows;
}

// The table's row for `name`, with another handler.
CommandRow rebound(std::string_view name, Handler handler) {
    // The result of find_row is dereferenced as it stands, so `name` must be in the program's
    // table.
    CommandRow row = *find_row(command_table(), name);
    row.handler = std::move(handler);
    return row;
}

class DispatcherTest : public ::testing::Test {
protected:
    testing::FakeShell shell;
    Runtime runtime{2};

    // Calls and waits for the answer; nullopt when the name is not handled.
    std::optional<Reply> call(Dispatcher& dispatcher, const std::string& name, const json& args) {
        // The promise is shared for the same reason as in the other fixtures: the lambda must be
        // copyable.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        // dispatch_named returns false when no handler serves the name. Returning at once then
        // avoids waiting on a future nothing will set.
        if (!testing::dispatch_named(dispatcher, name, args, [promise](Reply r) { promise->set_value(std::move(r)); }))
            return std::nullopt;
        return future.get();
    }
};

// The table's size and its count of distinct names are both 34, so no name is declared twice. The
// names listed are a sample that must be present.
TEST_F(DispatcherTest, TableHoldsTheThirtyFourCommandsOnce) {
    std::set<std::string_view> names;
    for (const auto& command : command_table()) names.insert(command.name);
    EXPECT_EQ(command_table().size(), 34u);
    EXPECT_EQ(names.size(), 34u);
    for (const char* name : {"ostrel_chat", "db_fork_conversation", "db_set_turn_meta", "db_update_turn", "pty_resize", "pty_ack", "launch_terminal", "chat"})
        EXPECT_TRUE(names.count(name)) << name;
}

TEST_F(DispatcherTest, ConvertsArgumentsOrAnswersTheArgumentError) {
    struct Case {
        const char* command;
        const char* args;
        // Either the expected echo of the handler, or a piece of the error text.
        const char* echo;
        const char* error;
    };
    // In short: rows 0 to 65535 pass as u16, while 70000, -1, 24.5 and "24" are refused with the
    // serde-style text. A missing required key is named in the error. An array in place of an
    // object fails on the first declared key. Null for an optional reads as absent. limit -3 is a
    // valid i64, but 18446744073709551615 is above the i64 range. Unknown keys such as
    // conversation_id are ignored. A message is an object with role and content, extra members
    // ignored, or an array of exactly two.
    const Case cases[] = {
        {"pty_spawn", R"({"rows":24,"cols":80})", R"({"cols":80,"cwd":"<absent>","rows":24})", nullptr},
        {"pty_spawn", R"({"rows":65535,"cols":0,"cwd":"/tmp"})", R"({"cols":0,"cwd":"/tmp","rows":65535})", nullptr},
        {"pty_spawn", R"({"rows":70000,"cols":80})", nullptr, "invalid args `rows` for command `pty_spawn`: invalid value: integer `70000`, expected u16"},
        {"pty_spawn", R"({"rows":-1,"cols":80})", nullptr, "`rows` for command `pty_spawn`: invalid value: integer `-1`"},
        {"pty_spawn", R"({"rows":24.5,"cols":80})", nullptr, "`rows` for command `pty_spawn`: invalid type: floating point `24.5`"},
        {"pty_spawn", R"({"rows":"24","cols":80})", nullptr, "`rows` for command `pty_spawn`: invalid type: string \"24\", expected u16"},
        {"pty_spawn", R"({"rows":24})", nullptr, "invalid args `cols` for command `pty_spawn`: command pty_spawn missing required key cols"},
        {"pty_spawn", R"([24,80])", nullptr, "invalid args `rows` for command `pty_spawn`"},
        {"db_search", R"({"query":"x"})", R"({"caller":"<absent>","limit":"<absent>","query":"x"})", nullptr},
        {"db_search", R"({"query":"x","limit":null})", R"({"caller":"<absent>","limit":"<absent>","query":"x"})", nullptr},
        {"db_search", R"({"query":"x","limit":-3,"caller":"list"})", R"({"caller":"list","limit":-3,"query":"x"})", nullptr},
        {"db_search", R"({"query":"x","limit":1.5})", nullptr, "invalid args `limit` for command `db_search`"},
        {"db_search", R"({"query":"x","limit":18446744073709551615})", nullptr, "expected i64"},
        {"db_list_conversations", R"({})", R"({"includeArchived":"<absent>"})", nullptr},
        {"db_list_conversations", R"({"includeArchived":null})", R"({"includeArchived":"<absent>"})", nullptr},
        {"db_list_conversations", R"({"includeArchived":true})", R"({"includeArchived":true})", nullptr},
        {"db_set_pinned", R"({"id":"c","pinned":1})", nullptr, "invalid args `pinned` for command `db_set_pinned`: invalid type: integer `1`, expected a boolean"},
        {"db_set_pinned", R"({"id":"c","pinned":false})", R"({"id":"c","pinned":false})", nullptr},
        {"db_set_workspace", R"({"id":"c","workspacePath":7})", nullptr, "invalid args `workspacePath` for command `db_set_workspace`: invalid type: integer `7`, expected a string"},
        {"db_get_turns", R"({"conversation_id":"c1","conversationId":"c2"})", R"({"conversationId":"c2"})", nullptr},
        {"db_get_turns", R"({"conversation_id":"c1"})", nullptr, "missing required key conversationId"},
        {"db_rename_conversation", R"({"id":null,"title":"t"})", nullptr, "invalid args `id` for command `db_rename_conversation`: invalid type: null, expected a string"},
        {"ostrel_chat", R"({"messages":[{"role":"user","content":"hi","extra":1},["assistant","yo"]]})",
         R"({"messages":[["user","hi"],["assistant","yo"]],"model":"<absent>"})", nullptr},
        {"ostrel_chat", R"({"messages":[{}]})", nullptr, "invalid args `messages` for command `ostrel_chat`: missing field `role`"},
        {"ostrel_chat", R"({"messages":[{"role":"user"}]})", nullptr, "missing field `content`"},
        {"ostrel_chat", R"({"messages":[{"role":5,"content":"x"}]})", nullptr, "invalid type: integer `5`, expected a string"},
        {"ostrel_chat", R"({"messages":[["user"]]})", nullptr, "invalid length 1, expected struct Message with 2 elements"},
        {"ostrel_chat", R"({"messages":[["user","a","b"]]})", nullptr, "invalid length 3, expected fewer elements in array"},
        {"ostrel_chat", R"({"messages":["hello"]})", nullptr, "invalid type: string \"hello\", expected struct Message"},
        {"ostrel_chat", R"({"messages":{}})", nullptr, "invalid args `messages` for command `ostrel_chat`: invalid type: map"},
        {"ostrel_chat", R"({"messages":[],"model":""})", R"({"messages":[],"model":""})", nullptr},
    };
    // All cases use one dispatcher of echo rows, so every error text comes from argument
    // conversion and none from a handler.
    Dispatcher dispatcher(shell, runtime, echo_commands());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args);
        auto reply = call(dispatcher, c.command, json::parse(c.args));
        // Every name here is in the echo table, so an unhandled call fails at once.
        ASSERT_TRUE(reply.has_value());
        if (c.echo) {
            EXPECT_TRUE(reply->ok) << reply->value;
            // Both sides are parsed, so the echo is compared as a value and member order does not
            // matter.
            EXPECT_EQ(json::parse(reply->value), json::parse(c.echo));
        } else {
            EXPECT_FALSE(reply->ok);
            // Errors are matched by substring, so each case pins only the part it is about.
            EXPECT_NE(reply->value.find(c.error), std::string::npos) << reply->value;
        }
    }
}

TEST_F(DispatcherTest, OnlyExactBuiltNamesAreHandled) {
    // Only db_search gets a handler. Names that differ in case, spacing, a trailing character or
    // length, a file operation and the empty name are all unhandled.
    Dispatcher dispatcher(shell, runtime,
                          {rebound("db_search", SyncHandler([](CommandEnv&, const Args&) { return Reply::null(); }))});
    for (const char* name : {"DB_SEARCH", "db_search ", "db_searc", "Db_search", "db_search\n", "shell.fs.stat", ""})
        EXPECT_FALSE(call(dispatcher, name, json::object()).has_value()) << name;
    // In the table but without a handler yet.
    EXPECT_FALSE(call(dispatcher, "db_get_turns", json::object()).has_value());
    EXPECT_TRUE(call(dispatcher, "db_search", json{{"query", "q"}}).has_value());
}

TEST_F(DispatcherTest, SynchronousCommandsOfOneStateAnswerInCallOrder) {
    SyncHandler rename = [](CommandEnv&, const Args& args) {
        // Uneven work, so only the lane keeps the order.
        if (std::stoi(args.text("title")) % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The title is echoed back, so each answer carries its call's index.
        return Reply::success(json(args.text("title")));
    };
    Dispatcher dispatcher(shell, runtime, {rebound("db_rename_conversation", rename)});
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    // The 200 calls all go to one command, so they share that command's lane.
    const int n = 200;
    for (int i = 0; i < n; ++i) {
        testing::dispatch_named(dispatcher, "db_rename_conversation",
                                json{{"id", "c"}, {"title", std::to_string(i)}}, [&](Reply r) {
                                    std::lock_guard lock(mutex);
                                    order.push_back(std::stoi(json::parse(r.value).get<std::string>()));
                                    // The counter reaches n only once, so done is set once, by the
                                    // last answer.
                                    if (static_cast<int>(order.size()) == n) done.set_value();
                                });
    }
    done.get_future().wait();
    // Answers must arrive in order 0 to 199 although every third handler sleeps. If calls on the
    // lane ran side by side, the quick ones would overtake the sleeping ones.
    for (int i = 0; i < n; ++i) EXPECT_EQ(order[i], i);
}

// A call that runs long holds its own lane only: the store's, the terminal's,
// the applications' and the files' lanes each run beside the others and
// beside the runtime. The slow call waits until the other call has run, so it
// ends well only when the two run at once; the wait has an end only so that a
// lane shared by mistake fails the test instead of hanging it.
TEST_F(DispatcherTest, ASlowCallHoldsOnlyItsOwnLane) {
    struct Named {
        Lane lane;
        const char* name;
    };
    const Named lanes[] = {{Lane::Store, "store"},
                           {Lane::Terminal, "terminal"},
                           {Lane::Apps, "apps"},
                           {Lane::Files, "files"},
                           {Lane::None, "runtime"}};
    // Every ordered pair of different lanes is tried. Lane::None is skipped as the slow side and
    // appears only as the quick side.
    for (const Named& slow : lanes) {
        if (slow.lane == Lane::None) continue;
        for (const Named& other : lanes) {
            if (other.lane == slow.lane) continue;
            SCOPED_TRACE(std::string(slow.name) + " then " + other.name);
            std::promise<void> started, ran;
            std::shared_future<void> other_ran = ran.get_future().share();
            // started tells the test that the slow handler is running. The shared future is copied
            // into the handler and waits for the quick call to set ran.
            SyncHandler wait = [&started, other_ran](CommandEnv&, const Args&) {
                started.set_value();
                if (other_ran.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                    return Reply::failure("the other call never ran");
                return Reply::success(json("slow"));
            };
            Handler quick;
            // The Lane::None row gets an AsyncHandler and the others get synchronous ones.
            if (other.lane == Lane::None) {
                quick = AsyncHandler([&ran](CommandEnv, Args, Answer answer) {
                    ran.set_value();
                    answer(Reply::success(json("quick")));
                });
            } else {
                quick = SyncHandler([&ran](CommandEnv&, const Args&) {
                    ran.set_value();
                    return Reply::success(json("quick"));
                });
            }
            // A fresh dispatcher is built for each pair, because each promise can be set only once
            // and the handlers capture this iteration's locals by reference.
            Dispatcher dispatcher(shell, runtime,
                                  {CommandRow{"slow", {}, slow.lane, std::move(wait)},
                                   CommandRow{"quick", {}, other.lane, std::move(quick)}});
            std::promise<Reply> slow_answer;
            testing::dispatch_named(dispatcher, "slow", {}, [&](Reply r) { slow_answer.set_value(std::move(r)); });
            // The slow call runs before the other one is sent.
            started.get_future().wait();
            // The quick call must answer while the slow one still waits on it. If the two shared a
            // lane, the quick call would queue behind the slow one, and the slow call would answer
            // the failure text after 20 seconds.
            EXPECT_EQ(call(dispatcher, "quick", {})->value, "\"quick\"");
            EXPECT_EQ(slow_answer.get_future().get().value, "\"slow\"");
        }
    }
}

TEST_F(DispatcherTest, AsynchronousCommandsOverlap) {
    // Each call waits for the other; they finish only if both run at once.
    std::barrier meeting(2);
    AsyncHandler introspect = [&](CommandEnv, Args, Answer answer) {
        meeting.arrive_and_wait();
        answer(Reply::success(json("met")));
    };
    Dispatcher dispatcher(shell, runtime, {rebound("ostrel_introspect", introspect)});
    // std::async runs the first call on its own thread, so both calls can wait at the barrier
    // together. If the calls ran one after another, the test would hang.
    auto first = std::async(std::launch::async, [&] { return call(dispatcher, "ostrel_introspect", {}); });
    auto second = call(dispatcher, "ostrel_introspect", {});
    EXPECT_EQ(second->value, "\"met\"");
    EXPECT_EQ(first.get()->value, "\"met\"");
}

TEST_F(DispatcherTest, EveryCallIsAnsweredExactlyOnce) {
    // A synchronous handler that throws still gets a failed answer that carries its message.
    SyncHandler last_active = [](CommandEnv&, const Args&) -> Reply { throw std::runtime_error("boom"); };
    // The handler answers twice, but only the first answer may reach the caller.
    AsyncHandler abort = [](CommandEnv, Args, Answer answer) {
        answer(Reply::success(json(true)));
        answer(Reply::success(json(false)));
    };
    // An asynchronous handler that throws before answering still gets a failed answer.
    AsyncHandler list_tools = [](CommandEnv, Args, Answer) { throw std::runtime_error("lost"); };
    Dispatcher dispatcher(shell, runtime,
                          {rebound("db_last_active", last_active), rebound("ostrel_abort", abort),
                           rebound("list_tools", list_tools)});

    auto thrown = call(dispatcher, "db_last_active", {});
    EXPECT_FALSE(thrown->ok);
    EXPECT_NE(thrown->value.find("boom"), std::string::npos);

    // The counter is atomic because the callback may run on a runtime thread while the test reads
    // it.
    std::atomic<int> answers{0};
    std::string first;
    testing::dispatch_named(dispatcher, "ostrel_abort", {}, [&](Reply r) {
        if (answers++ == 0) first = r.value;
    });
    auto lost = call(dispatcher, "list_tools", {});
    EXPECT_FALSE(lost->ok);
    // wait_idle lets every queued task finish, so a late second answer would already be counted
    // when answers is checked.
    runtime.wait_idle();
    EXPECT_EQ(answers.load(), 1);
    EXPECT_EQ(first, "true");
}

TEST_F(DispatcherTest, AThrowOfAnyKindAnswersTheInternalError) {
    SyncHandler sync_std = [](CommandEnv&, const Args&) -> Reply { throw std::runtime_error("sync boom"); };
    SyncHandler sync_other = [](CommandEnv&, const Args&) -> Reply { throw 7; };
    AsyncHandler async_std = [](CommandEnv, Args, Answer) { throw std::runtime_error("async boom"); };
    AsyncHandler async_other = [](CommandEnv, Args, Answer) { throw 7; };
    Dispatcher dispatcher(shell, runtime,
                          {rebound("db_last_active", sync_std), rebound("db_list_conversations", sync_other),
                           rebound("list_tools", async_std), rebound("ostrel_introspect", async_other)});
    // A std::exception's message follows "internal error: ". Any other thrown value, such as the
    // int 7, gives "internal error" alone.
    const std::pair<const char*, const char*> cases[] = {
        {"db_last_active", "internal error: sync boom"},
        {"db_list_conversations", "internal error"},
        {"list_tools", "internal error: async boom"},
        {"ostrel_introspect", "internal error"},
    };
    for (const auto& [name, text] : cases) {
        auto reply = call(dispatcher, name, json::object());
        ASSERT_TRUE(reply.has_value()) << name;
        EXPECT_FALSE(reply->ok) << name;
        EXPECT_EQ(reply->value, text) << name;
    }
}

}  // namespace
}  // namespace vantel
