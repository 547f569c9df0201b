#include "pty/utf8_stream.hpp"

#include <algorithm>

#include "base/reply.hpp"
#include "base/text.hpp"

namespace vantel {

namespace {

// The length of the sequence a lead byte opens and the range its second byte
// must lie in; 0 for a byte that opens no sequence.
struct Lead {
    size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
};

Lead lead_of(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

}  // namespace

size_t unfinished_utf8_tail(std::string_view bytes) {
    const size_t n = bytes.size();
    // A character is at most four bytes, so its lead is among the last three
    // bytes when it is unfinished.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        Lead lead = lead_of(c);
        if (lead.length <= back) return 0;  // complete, or no lead at all
        for (size_t i = 1; i < back; ++i) {
            auto b = static_cast<unsigned char>(bytes[n - back + i]);
            unsigned char lo = i == 1 ? lead.lo : 0x80, hi = i == 1 ? lead.hi : 0xBF;
            if (b < lo || b > hi) return 0;
        }
        return back;
    }
    return 0;
}

std::string Utf8Stream::decode(std::string_view chunk) {
    // Most output is plain ASCII, which needs neither holding nor checking.
    if (m_held.empty() && std::all_of(chunk.begin(), chunk.end(), [](char c) { return (c & 0x80) == 0; }))
        return std::string(chunk);
    if (m_held.empty()) {
        size_t tail = unfinished_utf8_tail(chunk);
        m_held.assign(chunk.substr(chunk.size() - tail));
        return sanitize_utf8(chunk.substr(0, chunk.size() - tail));
    }
    std::string bytes = std::move(m_held);
    m_held.clear();
    bytes.append(chunk);
    size_t tail = unfinished_utf8_tail(bytes);
    m_held.assign(bytes, bytes.size() - tail, tail);
    bytes.resize(bytes.size() - tail);
    return sanitize_utf8(bytes);
}

std::string Utf8Stream::finish() {
    std::string rest = sanitize_utf8(m_held);
    m_held.clear();
    return rest;
}

}  // namespace vantel
