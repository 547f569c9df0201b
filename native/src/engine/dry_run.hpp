// The dry-run sidecar relay: the engine project's sidecar plays a run and
// writes vrem events as length-prefixed frames; each frame's value is pushed
// to the page unchanged in content.
#pragma once

#include <string>
#include <vector>

#include "base/commands.hpp"
#include "engine/frame_decoder.hpp"

namespace vantel {

// The sidecar's command line and the folder it runs from, for `home`.
struct DryRunCommand {
    std::string engine_folder;
    std::vector<std::string> argv;
};
DryRunCommand dry_run_command(const std::string& home, const std::string& prompt);

void start_dry_run(CommandEnv env, Args args, Answer answer);

}  // namespace vantel
