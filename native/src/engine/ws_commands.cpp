// The WebSocket commands of the engine link.
#include "base/shell_handle.hpp"
#include "engine/commands.hpp"
#include "engine/ws_state.hpp"
#include "engine/ws_transport.hpp"

namespace vantel {

namespace {

// A catalogue command asks the engine for the action of the same name.
CommandRow catalogue_row(std::string_view action) {
    AsyncHandler ask = [action](CommandEnv env, Args, Answer answer) {
        ws_catalogue(env.runtime, env.shell.state<WsState>(), std::string(action), std::move(answer));
    };
    // The server's answer, passed on as it came.
    return CommandRow{action, {}, Lane::None, std::move(ask)}.answering(Type::any());
}

}  // namespace

CommandRows ws_commands() {
    using K = ArgKind;
    AsyncHandler chat = [](CommandEnv env, Args args, Answer answer) {
        ChatRequest request{args.text("prompt"), args.opt_text("variant"), args.opt_text("sessionId")};
        ws_chat(env.shell, env.runtime, env.shell.state<WsState>(), std::move(request), std::move(answer));
    };
    AsyncHandler get_engine_url = [](CommandEnv env, Args, Answer answer) {
        answer(Reply::success(json(env.shell.state<WsState>().get())));
    };
    // The address is stored as given: it is checked when a connection is opened.
    AsyncHandler set_engine_url = [](CommandEnv env, Args args, Answer answer) {
        env.shell.state<WsState>().set(args.text("url"));
        answer(Reply::null());
    };
    return {
        {"chat", {{"prompt", K::Text}, {"variant", K::OptText}, {"sessionId", K::OptText}}, Lane::None, chat},
        catalogue_row("list_tools"),
        catalogue_row("list_variants"),
        CommandRow{"get_engine_url", {}, Lane::None, get_engine_url}.answering(Type::text()),
        {"set_engine_url", {{"url", K::Text}}, Lane::None, set_engine_url},
    };
}

}  // namespace vantel
