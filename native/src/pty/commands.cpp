// The terminal's command rows over the session operations.
#include "pty/commands.hpp"

#include <stdexcept>

#include "base/shell_handle.hpp"
#include "pty/pty_session.hpp"

namespace vantel {

namespace {

std::shared_ptr<PtyState> pty_state(CommandEnv& env) {
    auto state = env.shell.states().try_get<PtyState>();
    if (!state) throw std::logic_error("state not registered: PtyState");
    return state;
}

}  // namespace

Seam pty_seam() {
    return {.channels = {{kPtyDataChannel, Type::text()}, {kPtyEofChannel, Type::null()}, {kPtyExitChannel, Type::i64()}}};
}

CommandRows pty_commands() {
    using K = ArgKind;
    SyncHandler spawn = [](CommandEnv& env, const Args& args) {
        return pty_spawn(pty_state(env), env.shell, env.runtime, args.u16("rows"), args.u16("cols"),
                         args.opt_text("cwd"));
    };
    SyncHandler write = [](CommandEnv& env, const Args& args) {
        return pty_write(*pty_state(env), args.text("data"));
    };
    SyncHandler resize = [](CommandEnv& env, const Args& args) {
        return pty_resize(*pty_state(env), args.u16("rows"), args.u16("cols"));
    };
    SyncHandler kill = [](CommandEnv& env, const Args&) { return pty_kill(*pty_state(env)); };
    SyncHandler ack = [](CommandEnv& env, const Args& args) {
        auto count = args.opt_i64("count");
        if (!count) return Reply::failure("pty_ack needs a count");
        return pty_ack(*pty_state(env), *count);
    };
    return {
        {"pty_spawn", {{"rows", K::U16}, {"cols", K::U16}, {"cwd", K::OptText}}, Lane::Terminal, spawn},
        {"pty_write", {{"data", K::Text}}, Lane::Terminal, write},
        {"pty_resize", {{"rows", K::U16}, {"cols", K::U16}}, Lane::Terminal, resize},
        {"pty_kill", {}, Lane::Terminal, kill},
        // On the delivering thread, never behind a write that waits for the
        // shell to read its input: the shell may be waiting for its output
        // to be read, which waits for this acknowledgement.
        {"pty_ack", {{"count", K::OptI64}}, Lane::Caller, ack},
    };
}

}  // namespace vantel
