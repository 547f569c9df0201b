// The main window's operations as rows: their names, where they run and who
// may call them are written here once; the window shell performs them, and
// the program's description of its rows reads them from here too.
#pragma once

#include <functional>

#include "base/commands.hpp"

namespace vantel {

enum class WindowOp { Minimize, ToggleMaximize, Close, StartDragging };

// Performs one operation on the main window; nothing when there is none.
using PerformWindowOp = std::function<void(WindowOp op)>;

// The window operations, for the main window only, run on the thread that
// delivers the call as it arrives: a drag must start while the pointer's press
// is still current. Each answers null once `perform` has run.
CommandRows window_operations(PerformWindowOp perform);

}  // namespace vantel
