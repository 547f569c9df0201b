/*
 * Presents the bytes between two externally defined symbols as the pack, sized by their address
 * difference.
 */
#include "assets/assets.hpp"

extern "C" const unsigned char vantel_pack_start[];
extern "C" const unsigned char vantel_pack_end[];

namespace vantel {

std::span<const std::uint8_t> embedded_pack_bytes() {
    return {vantel_pack_start, static_cast<size_t>(vantel_pack_end - vantel_pack_start)};
}

}  // namespace vantel
