// How the web engine draws on this machine.
#pragma once

#include <filesystem>

namespace vantel {

// True when `dri_dir` holds no render node this process may open. WebKit's
// DMABuf renderer then composites in software and holds frames back, for up
// to seconds while a blurred backdrop covers the window; its older renderer
// draws the same page without those stalls.
bool lacks_render_node(const std::filesystem::path& dri_dir);

// Turns the DMABuf renderer off on a machine without a render node, unless
// WEBKIT_DISABLE_DMABUF_RENDERER is already set either way. Call before the
// first thread starts: it changes the environment the web processes inherit.
void choose_renderer(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace vantel
