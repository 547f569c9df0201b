// The sibling applications' commands: the console's token and the terminal's
// launch.
#include "base/commands.hpp"
#include "workspace/sibling_launcher.hpp"
#include "workspace/sibling_token.hpp"

namespace vantel {

void bind_sibling_commands(Handlers& handlers) {
    handlers.sync["read_console_token"] = [](CommandEnv&, const Args&) {
        // The token is the operator's secret: it goes to the page and nowhere else.
        return Reply::success(json(read_console_token()));
    };
    handlers.sync["launch_terminal"] = [](CommandEnv& env, const Args&) {
        if (auto error = launch_sibling_terminal(env.runtime))
            return Reply::failure("Failed to launch Terminal: " + *error);
        return Reply::null();
    };
}

}  // namespace vantel
