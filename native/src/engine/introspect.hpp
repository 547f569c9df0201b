// Engine introspection: the engine's tool list and model chain, read by a small
// script run with the engine's own interpreter.
#pragma once

#include <string>
#include <string_view>

#include "base/commands.hpp"

namespace vantel {

// The script the engine's interpreter runs with "-c"; it prints one JSON object
// {tools, models, source}.
extern const std::string_view kIntrospectionScript;

// The interpreter beside the engine program: `engine_path` with its last
// component replaced by "python".
std::string interpreter_beside(const std::string& engine_path);

// Builds the command's answer from the interpreter's exit status and output.
// `exited_ok` is whether it exited by itself with status 0.
Reply introspection_reply(bool exited_ok, const std::string& out, const std::string& err);

void ostrel_introspect(CommandEnv env, Args args, Answer answer);

}  // namespace vantel
