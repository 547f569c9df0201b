// Call arguments are read as the page sent them: lone surrogate escapes as
// U+FFFD, nesting refused past the readers' depth, and the whole text read
// as one value, by its length.
#include <gtest/gtest.h>

#include <string>

#include "base/json_read.hpp"

namespace vantel {
namespace {

TEST(JsonReadTest, LoneSurrogateEscapesReadAsTheReplacementCharacter) {
    struct Case {
        const char* text;
        std::string title;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {R"({"title":"a\ud83d"})", "a" + fffd},
        {R"({"title":"\udc00b"})", fffd + "b"},
        {R"({"title":"\ud83d\ud83d\ude00"})", fffd + "\xF0\x9F\x98\x80"},
        {R"({"title":"\ud83d\u0041"})", fffd + "A"},
        {R"({"title":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
        {R"({"title":"\\ud83d"})", "\\ud83d"},
        {R"({"title":"\"\udfff\""})", "\"" + fffd + "\""},
        {R"({"title":"plain"})", "plain"},
    };
    for (const auto& c : cases) {
        std::string error;
        json value = parse_call_text(c.text, error);
        ASSERT_FALSE(value.is_discarded()) << c.text << ": " << error;
        EXPECT_EQ(value["title"], c.title) << c.text;
    }
}

TEST(JsonReadTest, TextThatIsNoJsonOrNestedTooDeepIsRefusedWithTheReason) {
    std::string error;
    EXPECT_TRUE(parse_call_text("{\"a\":", error).is_discarded());
    EXPECT_FALSE(error.empty());

    std::string deep(90000, '[');
    deep += std::string(90000, ']');
    error.clear();
    EXPECT_TRUE(parse_call_text(deep, error).is_discarded());
    EXPECT_EQ(error, "nested more than 128 levels deep");

    std::string within = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_FALSE(parse_call_text(within, error).is_discarded());
    // Brackets inside strings do not count.
    EXPECT_FALSE(parse_call_text("{\"a\":\"" + std::string(1000, '[') + "\"}", error).is_discarded());
}

// The one scanner serves every reader, each at its own depth.
TEST(JsonReadTest, NestingIsCountedOutsideStringsUpToTheGivenDepth) {
    auto nested = [](int levels, const std::string& inside = "") {
        return std::string(levels, '[') + inside + std::string(levels, ']');
    };
    struct Case {
        std::string text;
        int depth;
        bool within;
    } cases[] = {
        {nested(3), 3, true},
        {nested(4), 3, false},
        {nested(512), 512, true},
        {nested(513), 512, false},
        {"{\"a\":{\"b\":[1]}}", 3, true},
        {"{\"a\":{\"b\":[[1]]}}", 3, false},
        {nested(2, "\"[[[[\""), 2, true},
        {nested(2, "\"\\\"[[[[\""), 2, true},
        {nested(2, "\"\\\\\",[[1]]"), 2, false},
        {"", 0, true},
        {"[", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(nesting_within_limit(c.text, c.depth), c.within) << c.depth << " " << c.text;
    EXPECT_TRUE(nesting_within_limit(nested(kMaxJsonDepth)));
    EXPECT_FALSE(nesting_within_limit(nested(kMaxJsonDepth + 1)));
}

// A text is one JSON value with nothing but white space around it, read to
// its last byte: a NUL byte is no white space, and no end of the text either.
TEST(JsonReadTest, TheWholeTextIsOneValue) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string value;  // as written back, empty when refused
        std::string error;  // the start of the reason, when refused
    } cases[] = {
        {"[1]\0}}garbage"s, "", "syntax error at byte 4: a NUL byte after the value"},
        {"123\0"s, "", "syntax error at byte 4: a NUL byte after the value"},
        {"{\"a\":1} \n\0 "s, "", "syntax error at byte 10: a NUL byte after the value"},
        {"\0[1]"s, "", "[json.exception.parse_error.101]"},
        {"[1,\0 2]"s, "", "[json.exception.parse_error.101]"},
        {"[\"a\0b\"]"s, "", "[json.exception.parse_error.101]"},
        {" [1] \t\r\n ", "[1]", ""},
        {"[\"a\\u0000b\"]", "[\"a\\u0000b\"]", ""},
        {"[1][2]", "", "[json.exception.parse_error.101]"},
        {"1 2", "", "[json.exception.parse_error.101]"},
        {"", "", "[json.exception.parse_error.101]"},
        {" \n", "", "[json.exception.parse_error.101]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(json(c.text).dump());
        std::string error;
        json value = parse_call_text(c.text, error);
        json quiet = parse_whole_json_text(c.text);
        if (c.value.empty()) {
            EXPECT_TRUE(value.is_discarded()) << value.dump();
            EXPECT_TRUE(quiet.is_discarded()) << quiet.dump();
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        } else {
            ASSERT_FALSE(value.is_discarded()) << error;
            EXPECT_EQ(value.dump(), c.value);
            EXPECT_EQ(quiet, value);
        }
    }
}

}  // namespace
}  // namespace vantel
