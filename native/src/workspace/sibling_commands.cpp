// The sibling applications' commands: the console's token and the terminal's
// launch.
#include "workspace/commands.hpp"

#include "workspace/sibling_launcher.hpp"
#include "workspace/sibling_token.hpp"

namespace vantel {

CommandRows sibling_commands() {
    SyncHandler read_token = [](CommandEnv&, const Args&) {
        // The token is the operator's secret: it goes to the page and nowhere else.
        return Reply::success(json(read_console_token()));
    };
    SyncHandler launch = [](CommandEnv& env, const Args&) {
        if (auto error = launch_sibling_terminal(env.runtime))
            return Reply::failure("Failed to launch Terminal: " + *error);
        return Reply::null();
    };
    return {
        // The empty text when there is no token.
        CommandRow{"read_console_token", {}, Lane::Apps, read_token}.answering(Type::text()),
        {"launch_terminal", {}, Lane::Apps, launch},
    };
}

}  // namespace vantel
