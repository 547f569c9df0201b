/*
 * Trims Unicode white space, strips and repairs line ends, keeps the last lines of an error
 * output, and reads a child's pipe line by line. LineReader::next scans its buffer for a line
 * feed, calls fill for more bytes when none is there, and passes each whole line through
 * finish_line. ErrorTail::add keeps a running joined size, so old lines can be dropped from the
 * front without measuring the rest again.
 */
#include "engine/text.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/posix.hpp"
#include "base/reply.hpp"
#include "base/text.hpp"

namespace vantel {

namespace {

// The start of the code point that ends just before `end`.
size_t previous_start(std::string_view s, size_t end) {
    // Steps back over at most three continuation bytes (10xxxxxx), as a UTF-8 code point has at
    // most four bytes; at index 0 it stops whatever the byte is.
    size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t len = 1;
        if (!is_unicode_white_space(decode_code_point(text, begin, len))) break;
        begin += len;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = previous_start(text, end);
        size_t len = 1;
        // A decoded length that does not reach `end` means the bytes before `end` are not one
        // whole code point, so trimming stops rather than cutting inside it.
        if (!is_unicode_white_space(decode_code_point(text, start, len)) || start + len != end) break;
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

void ErrorTail::add(std::string line) {
    if (line.size() > m_limit) {
        // Example: with a limit of 10, a 14-byte line is cut at byte 4, and the cut moves forward
        // past any continuation bytes so the kept end starts on a code point.
        size_t from = line.size() - m_limit;
        while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80) ++from;
        line.erase(0, from);
    }
    // The first line adds no separator; every later line adds its line feed.
    m_bytes += line.size() + (m_lines.empty() ? 0 : 1);
    m_lines.push_back(std::move(line));
    // The newest line is always kept, and after the cut above it alone never exceeds the limit.
    while (m_bytes > m_limit && m_lines.size() > 1) {
        m_bytes -= m_lines.front().size() + 1;
        m_lines.pop_front();
    }
}

bool LineReader::fill() {
    if (m_done) return false;
    // An emptied buffer rewinds, so the read gets all 8192 bytes.
    if (m_begin == m_end) m_begin = m_end = 0;
    ssize_t n = read_some(m_fd, m_buffer + m_end, sizeof(m_buffer) - m_end);
    if (n > 0) {
        m_end += static_cast<size_t>(n);
        return true;
    }
    // The end of the output and a read error end the reading alike.
    m_done = true;
    return false;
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
            // With no line feed yet, only the last `m_keep_tail` bytes of the partial line
            // survive; the next chunk may add up to one buffer more.
            if (line.size() > m_keep_tail) line.erase(0, line.size() - m_keep_tail);
        }
        if (!fill()) {
            if (line.empty()) return std::nullopt;
            return finish_line(line);
        }
    }
}

}  // namespace vantel
