// Text helpers of the engine link: Unicode white space, and lines read from a
// child's pipe.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vantel {

// `text` (valid UTF-8) without Unicode White_Space at either end.
std::string_view trim_unicode_space(std::string_view text);

// Reads a pipe line by line through an 8192-byte buffer; a line may be longer
// than the buffer. Each line loses its line feed and one carriage return before
// it (a last line without a line feed keeps its carriage return). Bytes that
// are not valid UTF-8 are replaced with U+FFFD, so a bad byte from the engine
// costs that byte and not the rest of the run.
class LineReader {
public:
    // `keep_tail`, when given, bounds what one line may hold: of a longer
    // line only its last `keep_tail` bytes (and at most one buffer more) are
    // kept, so a child that never ends its line cannot fill the memory.
    explicit LineReader(int fd, size_t keep_tail = std::numeric_limits<size_t>::max())
        : m_fd(fd), m_keep_tail(keep_tail) {}

    // The next line, or nothing at the end of the output or on a read error.
    // Bytes after the last line feed count as a last line.
    std::optional<std::string> next();

private:
    bool fill();

    int m_fd;
    size_t m_keep_tail;
    char m_buffer[8192];
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_done = false;
};

// The most an engine's error output may keep of one run: its diagnostics end
// with their cause, so the last lines are the ones worth showing.
inline constexpr size_t kErrorTailBytes = 64 * 1024;

// The last lines of an error output, holding at most `limit` bytes when joined
// by line feeds. Earlier lines are dropped whole, so the kept text starts at a
// line boundary; a single line longer than the limit keeps its end, from a
// code point boundary.
class ErrorTail {
public:
    explicit ErrorTail(size_t limit = kErrorTailBytes) : m_limit(limit) {}
    void add(std::string line);
    const std::deque<std::string>& lines() const { return m_lines; }
    bool empty() const { return m_lines.empty(); }

private:
    size_t m_limit;
    size_t m_bytes = 0;  // the joined size: the lines and a line feed between each two
    std::deque<std::string> m_lines;
};

// Removes the line end of one raw line (its line feed, when present, and then
// one carriage return before it) and replaces invalid UTF-8.
std::string finish_line(std::string_view raw);

}  // namespace vantel
