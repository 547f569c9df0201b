// The window shell: the GTK 3 windows with their WebKitGTK views, put
// together from the event queue, the view policy, the resize chrome and the
// scheme beside it, the command bridge of the program's own page, the window
// operations, the views WebKitWebDriver asks for, and the start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/commands.hpp"

namespace vantel {

struct ShellOptions {
    // Driven by WebKitWebDriver: the main view is made when the driver asks.
    bool automation = false;
    // Commands beside the program's (benchmarks add their own).
    CommandRows extra_commands;
    // A script run after the bridge in the program's own pages (benchmarks).
    std::string extra_script;
};

// The program: start-up in the order the program needs, then the GTK main
// loop. Returns the process's exit status.
int run(ShellOptions options);

}  // namespace vantel
