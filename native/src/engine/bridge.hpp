// The command-line bridge: one chat run on the engine program (start it,
// feed it the request line, translate its output, collect its error lines,
// watch its exit) and the operator's stop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/commands.hpp"
#include "engine/events.hpp"

namespace vantel {

// The engine program: $OSTREL_BIN exactly as set, else the home folder
// followed by "/Projects/ostrel-kestrane/.venv/bin/ostrel". Never fails and
// does not look at the file system.
std::string resolve_binary();

// The home folder the engine paths are built from: $HOME when it is set and
// valid text, else a fixed folder.
std::string engine_home();

// The one request line for the engine, compact, without its line feed.
std::string headless_request(const std::vector<Message>& messages, const std::optional<std::string>& model);

// The run's final error event for a non-zero exit code, built from the
// collected error lines.
json exit_error_event(int exit_code, const std::vector<std::string>& error_lines, const SeqSource& seq);

void ostrel_chat(CommandEnv env, Args args, Answer answer);
void ostrel_abort(CommandEnv env, Args args, Answer answer);

}  // namespace vantel
