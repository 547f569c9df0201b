// The shape of a command: its name, its arguments and their conversion, where
// it runs, who may call it, and its handler. Each subsystem exports its
// commands as rows of this kind and the program's table is built from them,
// so a name is written once, beside its handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/contract.hpp"
#include "base/reply.hpp"

namespace vantel {

class ShellHandle;
class Runtime;

enum class ArgKind { Text, OptText, Bool, OptBool, U16, OptI64, Messages };

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

// Whether an argument of `kind` may be absent or null.
bool arg_optional(ArgKind kind);

enum class Runs { Sync, Async };

// Where a synchronous command runs. Those of one lane run in call order on
// that lane's worker; asynchronous commands run on the runtime and name none,
// or start on the lane they name, in call order with its other commands, and
// answer later from wherever their work ends.
enum class Lane {
    None,
    Store,
    Terminal,
    Apps,
    // The page's file, path and opener operations.
    Files,
    // The thread that delivers the call, before the delivery returns: the
    // window operations, which belong to the shell's main thread.
    Caller,
};

// Who may call a row: any of the program's own pages, or only the page in
// the main window.
enum class Callers { AnyPage, MainWindow };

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
// A synchronous handler that reads the call's JSON arguments itself: the
// shell's operations check them one by one, between their other checks, and
// word their own argument errors.
using RawHandler = std::function<Reply(CommandEnv& env, const json& args)>;

using Handler = std::variant<SyncHandler, AsyncHandler, RawHandler>;

struct CommandRow {
    std::string_view name;
    // The arguments the row takes, converted before the handler runs. A raw
    // handler reads its own, by these keys and no others.
    std::vector<ArgSpec> args;
    Lane lane = Lane::None;
    Handler handler;
    Callers callers = Callers::AnyPage;
    // The row answers every name that begins with its own (such as
    // "shell.window."), unless a row bears that name exactly.
    bool family = false;
    // What the command answers with when it succeeds.
    Type answers = Type::null();

    // The row, answering with `type`.
    CommandRow answering(Type type) && {
        answers = std::move(type);
        return std::move(*this);
    }

    // Whether the command answers from the runtime follows from its handler.
    Runs runs() const { return std::holds_alternative<AsyncHandler>(handler) ? Runs::Async : Runs::Sync; }
};

using CommandRows = std::vector<CommandRow>;

// Moves every row of `more` to the end of `rows`.
void append_rows(CommandRows& rows, CommandRows more);

// The row named exactly `name`, or null.
const CommandRow* find_row(const CommandRows& rows, std::string_view name);

// Converts `raw` by the command's argument list; on failure returns the
// argument error text, which names the key and the command.
std::variant<Args, std::string> extract_args(const CommandRow& command, const json& raw);

// What the page may rely on of each row, read from the rows themselves:
// {"commands": [{name, args: [{key, type, optional}], lane, runs, callers,
// family, answers}]}, sorted by name, each member in that order.
ordered_json describe_rows(const CommandRows& rows);

}  // namespace vantel
