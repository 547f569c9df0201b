// The ground's text helpers that the engine's trimming, the store's search, the
// probe's header reading and the readers of escapes stand on: decoding a code
// point, telling Unicode white space, trimming HTTP's, and hex digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.hpp"

namespace vantel {
namespace {

TEST(TextTest, DecodesTheCodePointAtAByte) {
    struct Case {
        std::string text;
        size_t at;
        char32_t code_point;
        size_t length;
    };
    const Case cases[] = {
        {"a", 0, U'a', 1},
        {"x\u00E9", 1, U'\u00E9', 2},
        {"\u20AC!", 0, U'\u20AC', 3},
        {"\U0001F600", 0, U'\U0001F600', 4},
        {"ab\u3000", 2, U'\u3000', 3},
        // A sequence cut off by the end of the text reads as its lead byte.
        {"\xE2\x82", 0, 0xE2, 1},
        {"\xF0\x9F\x98", 0, 0xF0, 1},
        {"\xC3", 0, 0xC3, 1},
    };
    for (const auto& c : cases) {
        size_t length = 0;
        EXPECT_EQ(decode_code_point(c.text, c.at, length), c.code_point) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(TextTest, KnowsUnicodeWhiteSpace) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
    for (char32_t c : {U'\0', U'\b', U'a', U'\u00AD', U'\u180E', U'\u200B', U'\u2060', U'\uFEFF'})
        EXPECT_FALSE(is_unicode_white_space(c)) << static_cast<unsigned>(c);
}

TEST(TextTest, TrimsSpacesAndTabsAtBothEndsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {" \t \t", ""},
        {"  DENY\t", "DENY"},
        {"\t'self' https://a.example ", "'self' https://a.example"},
        {"a \t b", "a \t b"},
        // Only HTTP's own white space goes: line ends and Unicode spaces stay.
        {"\r\nx\v\f", "\r\nx\v\f"},
        {" \u00a0x\u3000 ", "\u00a0x\u3000"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(trim_spaces_and_tabs(c.in)), c.out) << c.in;
}

TEST(TextTest, WritesBytesAsLowerCaseHexDigits) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* hex;
    };
    const Case cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0F, 0xA5, 0xFF}, "0fa5ff"},
        {{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}, "1032547698badcfe"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_digits(c.bytes), c.hex);
}

TEST(TextTest, ReadsTheValueOfAHexDigitInEitherCase) {
    struct Case {
        char c;
        int value;
    };
    const Case cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'c', 12}, {'D', 13},
        // The characters just outside each range, and bytes beyond ASCII.
        {'/', -1}, {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {'x', -1}, {' ', -1},
        {'\0', -1}, {'%', -1}, {static_cast<char>(0xB9), -1}, {static_cast<char>(0xEF), -1},
    };
    for (const auto& c : cases) EXPECT_EQ(hex_digit_value(c.c), c.value) << static_cast<int>(c.c);
}

TEST(TextTest, WritesAWaitInSecondsToATenth) {
    struct Case {
        long ms;
        const char* text;
    };
    const Case cases[] = {
        {15'000, "15 s"}, {1'000, "1 s"}, {1'500, "1.5 s"}, {250, "0.3 s"}, {15'001, "15 s"}, {999, "1 s"}, {0, "0 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(seconds_text(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace vantel
