// The WebSocket commands of the engine link.
#include "base/commands.hpp"
#include "base/shell_handle.hpp"
#include "engine/ws_state.hpp"
#include "engine/ws_transport.hpp"

namespace vantel {

void bind_ws_commands(Handlers& handlers) {
    handlers.async["get_engine_url"] = [](CommandEnv env, Args, Answer answer) {
        answer(Reply::success(json(env.shell.state<WsState>().get())));
    };
    // The address is stored as given: it is checked when a connection is opened.
    handlers.async["set_engine_url"] = [](CommandEnv env, Args args, Answer answer) {
        env.shell.state<WsState>().set(args.text("url"));
        answer(Reply::null());
    };
    handlers.async["chat"] = [](CommandEnv env, Args args, Answer answer) {
        ChatRequest request{args.text("prompt"), args.opt_text("variant"), args.opt_text("sessionId")};
        ws_chat(env.shell, env.runtime, env.shell.state<WsState>(), std::move(request), std::move(answer));
    };
    handlers.async["list_tools"] = [](CommandEnv env, Args, Answer answer) {
        ws_catalogue(env.runtime, env.shell.state<WsState>(), "list_tools", std::move(answer));
    };
    handlers.async["list_variants"] = [](CommandEnv env, Args, Answer answer) {
        ws_catalogue(env.runtime, env.shell.state<WsState>(), "list_variants", std::move(answer));
    };
}

}  // namespace vantel
