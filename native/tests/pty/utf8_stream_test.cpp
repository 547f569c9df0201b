// The output decoder: characters split across reads arrive whole; bytes that
// can never become a character are replaced as they arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty/utf8_stream.hpp"

namespace vantel {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::vector<std::string> decode_all(const std::vector<std::string>& chunks) {
    Utf8Stream stream;
    std::vector<std::string> out;
    for (const auto& c : chunks) out.push_back(stream.decode(c));
    out.push_back(stream.finish());
    return out;
}

TEST(Utf8Stream, ChunksBecomeTextAsTheyArrive) {
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> expected;  // one per chunk, then the end
    };
    const Case cases[] = {
        {{"plain"}, {"plain", ""}},
        {{"\xE2\x82", "\xAC!"}, {"", "\xE2\x82\xAC!", ""}},
        {{"a\xE2", "\x82", "\xAC"}, {"a", "", "\xE2\x82\xAC", ""}},
        {{"\xF0\x9F\x98", "\x80"}, {"", "\xF0\x9F\x98\x80", ""}},
        {{"\xC3", "\xA9t\xC3"}, {"", "\xC3\xA9t", kFffd}},
        // An unfinished character at the end of output is replaced once.
        {{"x\xE2\x82"}, {"x", kFffd}},
        // A lead byte whose next byte does not fit: replaced, not held.
        {{"\xE2(", "z"}, {kFffd + "(", "z", ""}},
        {{"\xE2", "("}, {"", kFffd + "(", ""}},
        // Bytes that open no character never wait.
        {{"\xFF"}, {kFffd, ""}},
        {{"\xC0\xAF"}, {kFffd + kFffd, ""}},
        {{"\x80\x80"}, {kFffd + kFffd, ""}},
        // Sequences that are invalid from their second byte on: overlong E0,
        // surrogates ED A0, beyond U+10FFFF F4 90.
        {{"\xE0\x80"}, {kFffd + kFffd, ""}},
        {{"\xED\xA0"}, {kFffd + kFffd, ""}},
        {{"\xF4\x90"}, {kFffd + kFffd, ""}},
        {{"\xF5"}, {kFffd, ""}},
        // Their valid neighbours are held.
        {{"\xE0\xA0", "\x80"}, {"", "\xE0\xA0\x80", ""}},
        {{"\xF4\x8F\xBF", "\xBF"}, {"", "\xF4\x8F\xBF\xBF", ""}},
        // A held start followed by a new start: the first is replaced.
        {{"\xE2\x82", "\xE2\x82\xAC"}, {"", kFffd + "\xE2\x82\xAC", ""}},
        {{""}, {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_all(c.chunks), c.expected);
}

TEST(Utf8Stream, EverySplitOfValidTextGivesTheSameText) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE0\xA0\x80";
    for (size_t i = 0; i <= text.size(); ++i) {
        for (size_t j = i; j <= text.size(); ++j) {
            auto parts = decode_all({text.substr(0, i), text.substr(i, j - i), text.substr(j)});
            std::string joined;
            for (const auto& p : parts) {
                EXPECT_EQ(p.find(kFffd), std::string::npos) << i << "," << j;
                joined += p;
            }
            EXPECT_EQ(joined, text) << i << "," << j;
        }
    }
}

TEST(Utf8Stream, UnfinishedTailLength) {
    struct Case {
        std::string bytes;
        size_t tail;
    };
    const Case cases[] = {{"", 0},         {"abc", 0},          {"\xC3", 1},         {"a\xE2\x82", 2},
                          {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0}, {"\x82", 0},   {"\xE2\x82\xAC", 0},
                          {"\xE0\x80", 0},    {"\xC3\xA9", 0}};
    for (const auto& c : cases) EXPECT_EQ(unfinished_utf8_tail(c.bytes), c.tail) << c.bytes.size();
}

}  // namespace
}  // namespace vantel
