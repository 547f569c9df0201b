/*
 * Sets WebKit's renderer in the environment according to whether this process may both read and
 * write a render node under the given folder.
 */
#include "app/renderer.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace vantel {

bool lacks_render_node(const std::filesystem::path& dri_dir) {
    std::error_code ec;
    // A folder that cannot be listed ends the loop, and counts as having no node.
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("renderD", 0) == 0 && ::access(it->path().c_str(), R_OK | W_OK) == 0) return false;
    }
    return true;
}

void choose_renderer(const std::filesystem::path& dri_dir) {
    if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
    if (lacks_render_node(dri_dir)) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace vantel
