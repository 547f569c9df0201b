// The X primary selection: what the operator last selected, which X programs
// paste with a middle click. The page cannot reach it itself, so the shell
// sets and reads it for the page's terminal. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "base/reply.hpp"

namespace vantel {

// Makes `text` the primary selection, held by the program until another
// selection replaces it.
void set_primary_text(const std::string& text);

// Asks for the selection's text and answers it ("" when nothing is
// selected) once it has arrived; the main loop runs on meanwhile.
void request_primary_text(std::function<void(Reply)> answer);

}  // namespace vantel
