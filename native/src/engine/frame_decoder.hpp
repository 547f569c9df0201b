// The framing of the dry-run sidecar's output: a 4-byte big-endian length,
// then that many bytes of JSON body, with nothing between frames.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/reply.hpp"

namespace vantel {

// Splits a byte stream into frames (a 4-byte big-endian length, then that many
// bytes of JSON body) and hands on the value of every frame whose body is one
// JSON value; other frames are dropped. Frames may arrive split at any byte.
class FrameDecoder {
public:
    using OnValue = std::function<void(const json& value)>;
    explicit FrameDecoder(OnValue on_value) : m_on_value(std::move(on_value)) {}

    void feed(std::string_view bytes);

    // Bytes received that do not yet make a whole frame.
    size_t pending() const { return m_pending.size(); }

private:
    OnValue m_on_value;
    std::string m_pending;
};

}  // namespace vantel
