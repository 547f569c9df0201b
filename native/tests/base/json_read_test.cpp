// Call arguments are read as the page sent them: lone surrogate escapes as
// U+FFFD, nesting refused past the readers' depth.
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

}  // namespace
}  // namespace vantel
