#include "engine/text.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/reply.hpp"
#include "base/text.hpp"

namespace vantel {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point starting at `i`; `len` is its length in bytes. The
// text is valid UTF-8, so only the lead byte decides the length.
std::uint32_t decode_at(std::string_view s, size_t i, size_t& len) {
    auto b = [&](size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
    std::uint32_t c = b(0);
    if (c < 0x80 || i + 1 >= s.size()) {
        len = 1;
        return c;
    }
    if (c < 0xE0) {
        len = 2;
        return ((c & 0x1F) << 6) | (b(1) & 0x3F);
    }
    if (c < 0xF0 && i + 2 < s.size()) {
        len = 3;
        return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    if (i + 3 < s.size()) {
        len = 4;
        return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    len = 1;
    return c;
}

// The start of the code point that ends just before `end`.
size_t previous_start(std::string_view s, size_t end) {
    size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t len = 1;
        if (!is_white_space(decode_at(text, begin, len))) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = previous_start(text, end);
        size_t len = 1;
        if (!is_white_space(decode_at(text, start, len)) || start + len != end) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string finish_line(std::string_view raw) {
    if (!raw.empty() && raw.back() == '\n') {
        raw.remove_suffix(1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    }
    // Engine output is nearly always plain ASCII; only a line with other
    // bytes needs the full check.
    bool ascii = true;
    for (char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    return ascii ? std::string(raw) : sanitize_utf8(raw);
}

bool LineReader::fill() {
    if (m_done) return false;
    if (m_begin == m_end) m_begin = m_end = 0;
    for (;;) {
        ssize_t n = ::read(m_fd, m_buffer + m_end, sizeof(m_buffer) - m_end);
        if (n > 0) {
            m_end += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        // The end of the output and a read error end the reading alike.
        m_done = true;
        return false;
    }
}

std::optional<std::string> LineReader::next() {
    std::string line;
    for (;;) {
        if (m_begin < m_end) {
            const char* start = m_buffer + m_begin;
            const void* lf = std::memchr(start, '\n', m_end - m_begin);
            if (lf) {
                size_t len = static_cast<const char*>(lf) - start + 1;
                line.append(start, len);
                m_begin += len;
                return finish_line(line);
            }
            line.append(start, m_end - m_begin);
            m_begin = m_end;
        }
        if (!fill()) {
            if (line.empty()) return std::nullopt;
            return finish_line(line);
        }
    }
}

}  // namespace vantel
