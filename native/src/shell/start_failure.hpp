// Telling an operator who started the program from a desktop why it stopped
// before its window could be used.
#pragma once

#include <string>

namespace vantel {

// Hides the program's windows and shows `message` in a plain GTK error
// dialog until it is closed. Needs GTK initialised on a display.
void show_start_failure(const std::string& message);

}  // namespace vantel
