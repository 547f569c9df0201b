// Text helpers every layer uses: UTF-8 checking, mending and decoding,
// Unicode white space, HTTP's white space around a value, ASCII case folding
// for schemes, header names and file extensions, hex digits of bytes, and a
// wait in seconds as the program writes it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vantel {

// Replaces every invalid UTF-8 sequence in `text` with U+FFFD: each maximal
// ill-formed prefix of a sequence becomes one replacement character.
std::string sanitize_utf8(std::string_view text);

// Whether `text` is well-formed UTF-8 as a whole.
bool is_valid_utf8(std::string_view text);

// The code point that starts at byte `i` of `text`, which must be valid UTF-8;
// `len` receives its length in bytes. A sequence cut short by the end of
// `text` reads as its lead byte alone, one byte long.
char32_t decode_code_point(std::string_view text, size_t i, size_t& len);

// Whether `c` is one of Unicode's White_Space characters.
bool is_unicode_white_space(char32_t c);

// `text` without spaces and horizontal tabs at either end: the white space
// HTTP allows around a header's value. Other bytes, line ends among them, stay.
std::string_view trim_spaces_and_tabs(std::string_view text);

// `text` with the ASCII capitals A to Z lowered; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Whether `text` begins with `lower_prefix` when `text` is ASCII lowered.
bool starts_with_ascii_lower(std::string_view text, std::string_view lower_prefix);

// `bytes` as lower-case hex digits, two for each byte.
std::string hex_digits(std::span<const unsigned char> bytes);

// The value of the hex digit `c` (0 to 9, a to f, A to F), or -1 for any other
// character.
int hex_digit_value(char c);

// `ms` in seconds as the program's texts write a wait: "15 s", "1.5 s" (to a
// tenth, without a trailing zero).
std::string seconds_text(long ms);

}  // namespace vantel
