// The command table: the 31 commands the page may call, their arguments, where
// they run, and the handlers each subsystem binds to them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/reply.hpp"

namespace vantel {

class ShellHandle;
class Runtime;

enum class ArgKind { Text, OptText, Bool, OptBool, U16, OptI64, Messages };

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

enum class Runs { Sync, Async };

// Synchronous commands of one state run in call order on that state's worker.
enum class Lane { None, Store, Terminal, Apps };

struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    Runs runs;
    Lane lane;
};

// One chat message, read from either {role, content} or [role, content].
struct Message {
    std::string role;
    std::string content;
};

using ArgValue = std::variant<std::monostate, std::string, bool, std::uint16_t, std::int64_t,
                              std::vector<Message>>;

// The converted arguments of one call, by key. Optional arguments that were
// absent or null hold nothing.
class Args {
public:
    void set(std::string_view key, ArgValue value) { m_values[std::string(key)] = std::move(value); }

    const std::string& text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> opt_bool(std::string_view key) const;
    std::uint16_t u16(std::string_view key) const;
    std::optional<std::int64_t> opt_i64(std::string_view key) const;
    const std::vector<Message>& messages(std::string_view key) const;

private:
    const ArgValue& at(std::string_view key) const;
    std::map<std::string, ArgValue, std::less<>> m_values;
};

struct CommandEnv {
    ShellHandle& shell;
    Runtime& runtime;
};

using SyncHandler = std::function<Reply(CommandEnv& env, const Args& args)>;
// An asynchronous handler answers through `answer`, exactly once, from any thread.
using AsyncHandler = std::function<void(CommandEnv env, Args args, Answer answer)>;

struct Handlers {
    std::map<std::string, SyncHandler, std::less<>> sync;
    std::map<std::string, AsyncHandler, std::less<>> async;
    // Commands beyond the program's table; only benchmarks and tests add them.
    std::vector<CommandSpec> extra_specs;
};

const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// Converts `raw` by the command's argument list; on failure returns the
// argument error text, which names the key and the command.
std::variant<Args, std::string> extract_args(const CommandSpec& command, const json& raw);

// Each subsystem binds the handlers it has built.
void bind_store_commands(Handlers& handlers);       // db/commands.cpp
void bind_engine_commands(Handlers& handlers);      // engine/commands.cpp
void bind_ws_commands(Handlers& handlers);          // engine/ws_commands.cpp
void bind_pty_commands(Handlers& handlers);         // pty/commands.cpp
void bind_workspace_commands(Handlers& handlers);   // workspace/commands.cpp
void bind_sibling_commands(Handlers& handlers);     // workspace/sibling_commands.cpp

// Every handler the program has.
Handlers program_handlers();

}  // namespace vantel
