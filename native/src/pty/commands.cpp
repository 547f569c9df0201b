// The terminal's commands, bound to the session operations.
#include "base/commands.hpp"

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

void bind_pty_commands(Handlers& handlers) {
    handlers.sync["pty_spawn"] = [](CommandEnv& env, const Args& args) {
        return pty_spawn(pty_state(env), env.shell, env.runtime, args.u16("rows"), args.u16("cols"),
                         args.opt_text("cwd"));
    };
    handlers.sync["pty_write"] = [](CommandEnv& env, const Args& args) {
        return pty_write(*pty_state(env), args.text("data"));
    };
    handlers.sync["pty_resize"] = [](CommandEnv& env, const Args& args) {
        return pty_resize(*pty_state(env), args.u16("rows"), args.u16("cols"));
    };
    handlers.sync["pty_kill"] = [](CommandEnv& env, const Args&) { return pty_kill(*pty_state(env)); };
}

}  // namespace vantel
