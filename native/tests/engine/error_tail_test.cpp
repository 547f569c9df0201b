// The engine's error output keeps its last lines within a bound, whole lines
// where it can, so that the message stays small and ends with the cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text.hpp"

namespace vantel {
namespace {

std::vector<std::string> kept(const ErrorTail& tail) { return {tail.lines().begin(), tail.lines().end()}; }

TEST(ErrorTailTest, KeepsTheLastWholeLinesWithinTheBound) {
    struct Case {
        const char* name;
        size_t limit;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const Case cases[] = {
        {"within", 20, {"one", "two"}, {"one", "two"}},
        // "one\ntwo\nthree" is 13 bytes; the bound of 12 drops the first line whole.
        {"the oldest line goes", 12, {"one", "two", "three"}, {"two", "three"}},
        {"exactly the bound", 13, {"one", "two", "three"}, {"one", "two", "three"}},
        {"a long last line keeps its end alone", 8, {"one", "0123456789"}, {"23456789"}},
        // Nine bytes kept would start inside the first euro sign.
        {"the end of a long line starts at a code point", 9, {"ab" + euro + euro + euro + "c"}, {euro + euro + "c"}},
    };
    for (const auto& c : cases) {
        ErrorTail tail(c.limit);
        for (const auto& line : c.lines) tail.add(line);
        EXPECT_EQ(kept(tail), c.expected) << c.name;
    }
}

TEST(ErrorTailTest, ManyLinesStayWithinTheDefaultBound) {
    ErrorTail tail;
    for (int i = 0; i < 100000; ++i) tail.add("line " + std::to_string(i) + " of a long traceback");
    size_t joined = 0;
    for (const auto& line : tail.lines()) joined += line.size() + 1;
    EXPECT_LE(joined - 1, kErrorTailBytes);
    EXPECT_GT(joined, kErrorTailBytes - 64);
    EXPECT_EQ(tail.lines().back(), "line 99999 of a long traceback");
}

}  // namespace
}  // namespace vantel
