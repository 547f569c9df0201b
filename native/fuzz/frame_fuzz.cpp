// Sidecar output, as any bytes, through the frame decoder, fed in pieces whose
// sizes come from the input's first byte. However the bytes are split, the
// same values must come out, and less than one frame may stay pending.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame_decoder.hpp"

namespace {

std::vector<std::string> decode(std::string_view bytes, size_t step, size_t& pending) {
    std::vector<std::string> values;
    vantel::FrameDecoder decoder([&values](const vantel::json& v) { values.push_back(vantel::to_text(v)); });
    while (!bytes.empty()) {
        size_t n = std::min(step, bytes.size());
        decoder.feed(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    pending = decoder.pending();
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = data[0] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t whole_pending = 0, split_pending = 0;
    auto whole = decode(bytes, bytes.size() + 1, whole_pending);
    auto split = decode(bytes, step, split_pending);
    if (whole != split || whole_pending != split_pending) std::abort();
    if (whole_pending > bytes.size()) std::abort();
    return 0;
}
