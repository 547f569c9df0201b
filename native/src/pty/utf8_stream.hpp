// Turns the terminal's output, read in chunks of any size, into UTF-8 text. A
// character whose bytes straddle two reads is held back until its last byte
// arrives, so the page never sees it broken into replacement characters; bytes
// that can never become a character still become U+FFFD as they arrive.
#pragma once

#include <string>
#include <string_view>

namespace vantel {

class Utf8Stream {
public:
    // The text of `chunk` together with what the previous chunk held back.
    // Holds back an unfinished character at the end of `chunk`.
    std::string decode(std::string_view chunk);

    // What is still held back at the end of output, as replacement characters
    // (empty when nothing is held back).
    std::string finish();

    size_t held() const { return m_held.size(); }

private:
    std::string m_held;
};

// How many bytes at the end of `bytes` start a character that is well formed
// so far but not yet complete (0 to 3).
size_t unfinished_utf8_tail(std::string_view bytes);

}  // namespace vantel
