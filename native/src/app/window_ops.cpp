/*
 * Builds the four main-window command rows; each passes its fixed WindowOp to one shared `perform`
 * and answers null.
 */
#include "app/window_ops.hpp"

#include <memory>

namespace vantel {

CommandRows window_operations(PerformWindowOp perform) {
    auto shared = std::make_shared<PerformWindowOp>(std::move(perform));
    auto operation = [&shared](std::string_view name, WindowOp op) {
        // Each handler holds its own copy of the shared pointer; the reference to `shared` is used
        // only while the list is built.
        RawHandler run = [shared, op](CommandEnv&, const json&) {
            (*shared)(op);
            return Reply::null();
        };
        return CommandRow{name, {}, Lane::Caller, std::move(run), Callers::MainWindow};
    };
    return {
        operation("shell.window.minimize", WindowOp::Minimize),
        operation("shell.window.toggle_maximize", WindowOp::ToggleMaximize),
        operation("shell.window.close", WindowOp::Close),
        operation("shell.window.start_dragging", WindowOp::StartDragging),
    };
}

}  // namespace vantel
