// Text helpers of the engine link: Unicode white space, and lines read from a
// child's pipe.
#pragma once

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
    explicit LineReader(int fd) : m_fd(fd) {}

    // The next line, or nothing at the end of the output or on a read error.
    // Bytes after the last line feed count as a last line.
    std::optional<std::string> next();

private:
    bool fill();

    int m_fd;
    char m_buffer[8192];
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_done = false;
};

// Removes the line end of one raw line (its line feed, when present, and then
// one carriage return before it) and replaces invalid UTF-8.
std::string finish_line(std::string_view raw);

}  // namespace vantel
