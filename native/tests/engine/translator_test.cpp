// The output translator: engine output lines in, the exact pushes out. The
// cases are a table in translator_golden.json, each family of edge cases under
// its own prefix; numbers come from a counter of the test's own that starts at
// 0, so the texts are the ones a fresh program writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/commands.hpp"
#include "engine/text.hpp"
#include "engine/translator.hpp"

namespace vantel {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1700000000000;

// Feeds raw lines (line ends included or not) as the bridge does, ending the
// output when no record ended the run.
std::vector<std::string> translate(const std::vector<std::string>& lines) {
    std::vector<std::string> pushes;
    std::uint64_t counter = 0;
    OutputTranslator translator(
        kStart, [&counter] { return counter++; },
        [&pushes](std::string_view channel, const json& payload) {
            pushes.push_back(std::string(channel) + " " + to_text(payload));
        });
    bool reading = true;
    for (const auto& line : lines) {
        if (!reading) break;
        reading = translator.handle_line(finish_line(line));
    }
    if (reading) translator.end_of_output();
    return pushes;
}

// The engine output lines of each case and the exact pushes they must
// become, kept in one file that the page's tests read too.
const fs::path kGolden = fs::path(VANTEL_SOURCE_DIR) / "tests" / "engine" / "translator_golden.json";

json golden_cases() {
    std::ifstream in(kGolden, std::ios::binary);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(TranslatorTest, WritesTheGoldenPushesOfEachCase) {
    json cases = golden_cases();
    ASSERT_GT(cases.size(), 50u);
    for (const auto& c : cases) {
        auto pushes = translate(c.at("lines").get<std::vector<std::string>>());
        EXPECT_EQ(pushes, c.at("pushes").get<std::vector<std::string>>())
            << c.at("name").get<std::string>() << " now writes " << json(pushes).dump(2);
    }
}

// Every event the golden cases hold is of a type the engine link declares as
// one it builds, with exactly its declared members, and every such type is
// there.
TEST(TranslatorTest, WritesEachEventAsItsTypeIsDeclared) {
    Seam seam = engine_seam();
    RecordIndex records = index_records(seam);
    std::set<std::string> written;
    for (const auto& c : golden_cases()) {
        for (const auto& push : c.at("pushes")) {
            std::string text = push.get<std::string>();
            if (!text.starts_with(std::string(kEventChannel) + " ")) continue;
            json event = json::parse(text.substr(kEventChannel.size() + 1));
            EXPECT_EQ(event_mismatch(event, seam.events, records), "") << c.at("name").get<std::string>() << ": " << text;
            written.insert(event.at("type").get<std::string>());
        }
    }
    std::set<std::string> built;
    for (const EventShape& shape : seam.events)
        if (shape.source == EventSource::Built) built.insert(std::string(shape.type));
    EXPECT_EQ(written, built);
}

// Bytes that are no UTF-8 cannot stand in the golden file's JSON.
TEST(TranslatorTest, InvalidUtf8IsReplacedAndIsNotTheEnd) {
    EXPECT_EQ(translate({"{\"type\":\"token\",\"delta\":\"a\xff" "b\"}", R"({"type":"token","delta":"x"})"}),
              (std::vector<std::string>{"vrem://event {\"seq\":0,\"text_chunk\":\"a\xEF\xBF\xBD" "b\",\"type\":\"answer.delta\"}",
                                        R"(vrem://event {"seq":1,"text_chunk":"x","type":"answer.delta"})", "vrem://eof null"}));
}

TEST(TranslatorTest, AToolIdIsADrawOfItsOwn) {
    auto pushes = translate({R"({"type":"ready"})", R"({"type":"tool"})"});
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_NE(pushes[1].find(R"("seq":2,"tool_id":"t-1","type":"tool.invoke")"), std::string::npos) << pushes[1];
    EXPECT_NE(pushes[2].find(R"("seq":3,"status":"ok","tool_id":"t-1","type":"tool.result")"), std::string::npos)
        << pushes[2];
}

TEST(TextTest, UnicodeWhiteSpaceIsTrimmedAtBothEnds) {
    struct Trim {
        std::string in;
        std::string out;
    };
    const Trim cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\f x y \n", "x y"},
        {"\u00a0\u2003\u3000word\u2028\u205f", "word"},
        {"\u0085a\u0085", "a"},
        {"\u200bword", "\u200bword"},  // a zero-width space is no white space
        {"é", "é"},
        {" 日本 ", "日本"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(trim_unicode_space(c.in)), c.out) << c.in;
}

TEST(TextTest, LineReaderSplitsLinesOfAnyLength) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string long_line(20000, 'x');
    const std::string input = "a\r\n\n" + long_line + "\nb\xc3(\r\r\ntail\r";
    // The pipe holds the whole input, so it can be written before reading.
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    LineReader reader(fds[0]);
    std::vector<std::string> lines;
    while (auto line = reader.next()) lines.push_back(*line);
    ::close(fds[0]);
    const std::vector<std::string> expected = {"a", "", long_line, "b\xEF\xBF\xBD(\r", "tail\r"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vantel
