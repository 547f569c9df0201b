/*
 * Appends incoming bytes, decodes every whole length-prefixed frame and hands on each parsed body,
 * keeping only a partial tail for the next feed.
 */
#include "engine/frame_decoder.hpp"

#include <cstdint>

#include "engine/json_text.hpp"

namespace vantel {

namespace {

std::uint32_t read_be32(const char* p) {
    auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

}  // namespace

void FrameDecoder::feed(std::string_view bytes) {
    m_pending.append(bytes);
    size_t offset = 0;
    while (m_pending.size() - offset >= 4) {
        std::uint64_t length = read_be32(m_pending.data() + offset);
        // Example: 14 bytes pending whose length reads 12 leaves a 10-byte body, so the loop stops
        // and all 14 bytes wait.
        if (m_pending.size() - offset - 4 < length) break;
        json value = parse_json_value(std::string_view(m_pending).substr(offset + 4, length));
        if (!value.is_discarded()) m_on_value(value);
        offset += 4 + length;
    }
    m_pending.erase(0, offset);
}

}  // namespace vantel
