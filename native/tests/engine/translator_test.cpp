// The output translator: engine output lines in, the exact pushes out. Each
// table is one family of edge cases; numbers come from a counter of the test's
// own that starts at 0, so the texts are the ones a fresh program writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/text.hpp"
#include "engine/translator.hpp"

namespace vantel {
namespace {

constexpr std::int64_t kStart = 1700000000000;

struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> pushes;  // "channel payload"
};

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

void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(translate(c.lines), c.pushes) << c.name;
    }
}

const std::string kEof = "vrem://eof null";

TEST(TranslatorTest, ThinkingBlocksOpenAndClose) {
    run_cases({
        {"reasoning then answer",
         {R"({"type":"ready"})", R"({"type":"reasoning","delta":"a"})", R"({"type":"reasoning","delta":"b"})",
          R"({"type":"token","delta":"c"})", R"({"type":"done"})"},
         {R"(vrem://event {"hud_config":{},"seq":0,"session_id":"vantel","type":"session.start","variant":"auto"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":2,"text_chunk":"a","type":"thinking.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":3,"text_chunk":"b","type":"thinking.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":4,"type":"thinking.end"})",
          R"(vrem://event {"seq":5,"text_chunk":"c","type":"answer.delta"})",
          R"(vrem://event {"cost_usd":0.0,"seq":6,"tokens_per_sec":0.0,"ttft_ms":0.0,"type":"telemetry.tick","variant":"auto"})",
          R"(vrem://event {"seq":7,"session_id":"vantel","summary":{"elapsed_ms":0,"reasoning_tokens":0,"tokens":0,"ttft_ms":0},"type":"session.end"})",
          kEof}},
        {"a second block after an answer keeps the run's id",
         {R"({"type":"reasoning"})", R"({"type":"token","delta":1})", R"({"type":"reasoning","delta":"x"})"},
         {R"(vrem://event {"reasoning_id":"r-1700000000000","seq":0,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"text_chunk":"","type":"thinking.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":2,"type":"thinking.end"})",
          R"(vrem://event {"seq":3,"text_chunk":"","type":"answer.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":4,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":5,"text_chunk":"x","type":"thinking.delta"})",
          kEof}},
        {"segment end without a block",
         {R"({"type":"segment_end"})"},
         {R"(vrem://event {"reason":"segment","seq":0,"type":"answer.boundary"})",
          R"(vrem://event {"label":null,"seq":1,"type":"agent.status"})", kEof}},
        {"segment end closes a block",
         {R"({"type":"reasoning","delta":"r"})", R"({"type":"segment_end"})"},
         {R"(vrem://event {"reasoning_id":"r-1700000000000","seq":0,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"text_chunk":"r","type":"thinking.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":2,"type":"thinking.end"})",
          R"(vrem://event {"reason":"segment","seq":3,"type":"answer.boundary"})",
          R"(vrem://event {"label":null,"seq":4,"type":"agent.status"})", kEof}},
        {"done closes a block",
         {R"({"type":"reasoning","delta":"r"})", R"({"type":"done","tokens":120,"elapsed_ms":2400})"},
         {R"(vrem://event {"reasoning_id":"r-1700000000000","seq":0,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"text_chunk":"r","type":"thinking.delta"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":2,"type":"thinking.end"})",
          R"(vrem://event {"cost_usd":0.0,"seq":3,"tokens_per_sec":50.0,"ttft_ms":0.0,"type":"telemetry.tick","variant":"auto"})",
          R"(vrem://event {"seq":4,"session_id":"vantel","summary":{"elapsed_ms":2400,"reasoning_tokens":0,"tokens":120,"ttft_ms":0},"type":"session.end"})",
          kEof}},
        {"an error leaves a block open",
         {R"({"type":"reasoning","delta":"r"})", R"({"type":"error"})"},
         {R"(vrem://event {"reasoning_id":"r-1700000000000","seq":0,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"text_chunk":"r","type":"thinking.delta"})",
          R"(vrem://event {"code":"runtime","recoverable":false,"seq":2,"type":"error.surface","veil_message":"unknown"})",
          kEof}},
        {"spinner and tool leave a block open",
         {R"({"type":"reasoning","delta":"r"})", R"({"type":"spinner","label":"Searching"})",
          R"({"type":"spinner","label":7})", R"({"type":"reasoning","delta":"s"})"},
         {R"(vrem://event {"reasoning_id":"r-1700000000000","seq":0,"type":"thinking.begin"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":1,"text_chunk":"r","type":"thinking.delta"})",
          R"(vrem://event {"label":"Searching","seq":2,"type":"agent.status"})",
          R"(vrem://event {"label":null,"seq":3,"type":"agent.status"})",
          R"(vrem://event {"reasoning_id":"r-1700000000000","seq":4,"text_chunk":"s","type":"thinking.delta"})",
          kEof}},
    });
}

TEST(TranslatorTest, ReadyNamesTheVariant) {
    auto start = [](const char* variant) {
        return std::string(R"(vrem://event {"hud_config":{},"seq":0,"session_id":"vantel","type":"session.start","variant":)") +
               variant + "}";
    };
    run_cases({
        {"model", {R"({"type":"ready","model":"m-7","model_label":"Pro"})"}, {start(R"("m-7")"), kEof}},
        {"model null", {R"({"type":"ready","model":null,"model_label":"Pro"})"}, {start(R"("auto")"), kEof}},
        {"label only", {R"({"type":"ready","model_label":"Pro"})"}, {start(R"("Pro")"), kEof}},
        {"label of another kind", {R"({"type":"ready","model_label":["Pro"]})"}, {start(R"("auto")"), kEof}},
        {"neither", {R"({"type":"ready"})"}, {start(R"("auto")"), kEof}},
        {"empty model", {R"({"type":"ready","model":""})"}, {start(R"("")"), kEof}},
    });
}

// One "tool" record and the two events it yields, from a counter at 0.
Case tool_case(const char* name, const std::string& record, const std::string& args, const std::string& result,
               const char* status = "ok", const char* tool_name = "t", const char* duration = "0") {
    return {name,
            {record},
            {std::string(R"(vrem://event {"args":)") + args + R"(,"name":")" + tool_name +
                 R"(","seq":1,"tool_id":"t-0","type":"tool.invoke"})",
             std::string(R"(vrem://event {"duration_ms":)") + duration + R"(,"result":)" + result +
                 R"(,"seq":2,"status":")" + status + R"(","tool_id":"t-0","type":"tool.result"})",
             kEof}};
}

TEST(TranslatorTest, ToolArguments) {
    run_cases({
        tool_case("object, members sorted", R"({"type":"tool","name":"t","args":{"z":1,"a":{"y":2,"b":3}}})",
                  R"({"a":{"b":3,"y":2},"z":1})", R"("")"),
        tool_case("string holding an object", R"({"type":"tool","name":"t","args":"{\"q\":\"x\",\"k\":1}"})",
                  R"({"k":1,"q":"x"})", R"("")"),
        tool_case("string holding a number", R"({"type":"tool","name":"t","args":"5"})", "5", R"("")"),
        tool_case("string that is no JSON", R"({"type":"tool","name":"t","args":"ls -la"})",
                  R"({"_raw":"ls -la"})", R"("")"),
        tool_case("string holding two values", R"({"type":"tool","name":"t","args":"1 2"})", R"({"_raw":"1 2"})",
                  R"("")"),
        tool_case("number", R"({"type":"tool","name":"t","args":5})", "{}", R"("")"),
        tool_case("array", R"({"type":"tool","name":"t","args":[1]})", "{}", R"("")"),
        tool_case("absent", R"({"type":"tool","name":"t"})", "{}", R"("")"),
        tool_case("repeated member keeps the last", R"({"type":"tool","name":"t","args":{"a":1,"a":2}})",
                  R"({"a":2})", R"("")"),
    });
}

TEST(TranslatorTest, ToolResultStatusNameAndDuration) {
    run_cases({
        tool_case("array text with spaces", R"({"type":"tool","name":"t","result":"  [1, 2]\n"})", "{}", "[1,2]"),
        tool_case("object text after Unicode space", R"({"type":"tool","name":"t","result":"\u00a0{\"b\":1,\"a\":0}\u3000"})",
                  "{}", R"({"a":0,"b":1})"),
        tool_case("broken object text stays untrimmed", R"({"type":"tool","name":"t","result":" {oops "})", "{}",
                  R"(" {oops ")"),
        tool_case("plain text", R"({"type":"tool","name":"t","result":"ok"})", "{}", R"("ok")"),
        tool_case("number text stays text", R"({"type":"tool","name":"t","result":"42"})", "{}", R"("42")"),
        tool_case("white space only", R"({"type":"tool","name":"t","result":"   "})", "{}", R"("   ")"),
        tool_case("not a string", R"({"type":"tool","name":"t","result":{"n":null}})", "{}", R"({"n":null})"),
        tool_case("absent", R"({"type":"tool","name":"t"})", "{}", R"("")"),
        tool_case("fail", R"({"type":"tool","name":"t","status":"fail"})", "{}", R"("")", "fail"),
        tool_case("failed", R"({"type":"tool","name":"t","status":"failed"})", "{}", R"("")", "ok"),
        tool_case("FAIL", R"({"type":"tool","name":"t","status":"FAIL"})", "{}", R"("")", "ok"),
        tool_case("status of another kind", R"({"type":"tool","name":"t","status":false})", "{}", R"("")", "ok"),
        tool_case("no name", R"({"type":"tool"})", "{}", R"("")", "ok", "tool"),
        tool_case("name of another kind", R"({"type":"tool","name":3})", "{}", R"("")", "ok", "tool"),
        tool_case("duration", R"({"type":"tool","name":"t","duration_ms":1500})", "{}", R"("")", "ok", "t",
                  "1500"),
        tool_case("negative duration", R"({"type":"tool","name":"t","duration_ms":-3})", "{}", R"("")", "ok", "t",
                  "0"),
        tool_case("fractional duration", R"({"type":"tool","name":"t","duration_ms":5.0})", "{}", R"("")", "ok",
                  "t", "0"),
        tool_case("duration as text", R"({"type":"tool","name":"t","duration_ms":"5"})", "{}", R"("")", "ok", "t",
                  "0"),
        tool_case("largest duration", R"({"type":"tool","name":"t","duration_ms":18446744073709551615})", "{}",
                  R"("")", "ok", "t", "18446744073709551615"),
        tool_case("duration past 64 bits", R"({"type":"tool","name":"t","duration_ms":18446744073709551616})",
                  "{}", R"("")", "ok", "t", "0"),
    });
}

// The telemetry and summary pushes of one "done" record, from a counter at 0.
Case done_case(const char* name, const std::string& record, const char* per_sec, const char* ttft_float,
               const std::string& summary) {
    return {name,
            {record},
            {std::string(R"(vrem://event {"cost_usd":0.0,"seq":0,"tokens_per_sec":)") + per_sec +
                 R"(,"ttft_ms":)" + ttft_float + R"(,"type":"telemetry.tick","variant":"auto"})",
             R"(vrem://event {"seq":1,"session_id":"vantel","summary":)" + summary + R"(,"type":"session.end"})",
             kEof}};
}

TEST(TranslatorTest, DoneTelemetry) {
    run_cases({
        done_case("rate", R"({"type":"done","tokens":120,"elapsed_ms":2400,"ttft_ms":350})", "50.0", "350.0",
                  R"({"elapsed_ms":2400,"reasoning_tokens":0,"tokens":120,"ttft_ms":350})"),
        done_case("division before scaling", R"({"type":"done","tokens":1,"elapsed_ms":9})", "111.1111111111111",
                  "0.0", R"({"elapsed_ms":9,"reasoning_tokens":0,"tokens":1,"ttft_ms":0})"),
        done_case("no elapsed time", R"({"type":"done","tokens":10,"elapsed_ms":0})", "0.0", "0.0",
                  R"({"elapsed_ms":0,"reasoning_tokens":0,"tokens":10,"ttft_ms":0})"),
        done_case("negative elapsed reads as 0", R"({"type":"done","tokens":10,"elapsed_ms":-5})", "0.0", "0.0",
                  R"({"elapsed_ms":0,"reasoning_tokens":0,"tokens":10,"ttft_ms":0})"),
        done_case("fractional elapsed reads as 0", R"({"type":"done","tokens":10,"elapsed_ms":2.5})", "0.0", "0.0",
                  R"({"elapsed_ms":0,"reasoning_tokens":0,"tokens":10,"ttft_ms":0})"),
        done_case("reasoning tokens pass unchanged", R"({"type":"done","reasoning_tokens":{"z":1,"a":[2]}})",
                  "0.0", "0.0", R"({"elapsed_ms":0,"reasoning_tokens":{"a":[2],"z":1},"tokens":0,"ttft_ms":0})"),
        done_case("null reasoning tokens stay null", R"({"type":"done","reasoning_tokens":null})", "0.0", "0.0",
                  R"({"elapsed_ms":0,"reasoning_tokens":null,"tokens":0,"ttft_ms":0})"),
    });
}

TEST(TranslatorTest, ErrorRecords) {
    auto surface = [](const char* code, const char* recoverable, const char* message) {
        return std::string(R"(vrem://event {"code":")") + code + R"(","recoverable":)" + recoverable +
               R"(,"seq":0,"type":"error.surface","veil_message":")" + message + R"("})";
    };
    run_cases({
        {"input", {R"({"type":"error","kind":"input","message":"bad"})"}, {surface("input", "true", "bad"), kEof}},
        {"defaults", {R"({"type":"error"})"}, {surface("runtime", "false", "unknown"), kEof}},
        {"cancelled is not recoverable here", {R"({"type":"error","kind":"cancelled","message":"x"})"},
         {surface("cancelled", "false", "x"), kEof}},
        {"members of another kind", {R"({"type":"error","kind":1,"message":false})"},
         {surface("runtime", "false", "unknown"), kEof}},
    });
}

TEST(TranslatorTest, LinesThatAreNoRecordAndTheFourEnds) {
    const std::string token = R"(vrem://event {"seq":0,"text_chunk":"x","type":"answer.delta"})";
    run_cases({
        {"spaces before and a carriage return", {"   {\"type\":\"token\",\"delta\":\"x\"}  \r\n"}, {token, kEof}},
        {"two objects on a line", {R"({"type":"token","delta":"x"}{"type":"token"})"}, {kEof}},
        {"type in other letter case", {R"({"type":"Token","delta":"x"})"}, {kEof}},
        {"type of another kind", {R"({"type":1})"}, {kEof}},
        {"no type", {R"({"delta":"x"})"}, {kEof}},
        {"not an object", {R"(["token"])", "42", R"("token")"}, {kEof}},
        {"not JSON", {"Loading model...", "", "{"}, {kEof}},
        {"unknown type", {R"({"type":"heartbeat"})"}, {kEof}},
        {"nested past the limit", {R"({"type":"token","delta":"x","deep":)" + std::string(200, '[') +
                                    std::string(200, ']') + "}"},
         {kEof}},
        {"skipped lines change nothing", {"junk", R"({"type":"token","delta":"x"})"}, {token, kEof}},
        {"records after done are not read",
         {R"({"type":"done"})", R"({"type":"token","delta":"x"})"},
         {R"(vrem://event {"cost_usd":0.0,"seq":0,"tokens_per_sec":0.0,"ttft_ms":0.0,"type":"telemetry.tick","variant":"auto"})",
          R"(vrem://event {"seq":1,"session_id":"vantel","summary":{"elapsed_ms":0,"reasoning_tokens":0,"tokens":0,"ttft_ms":0},"type":"session.end"})",
          kEof}},
        {"records after an error are not read",
         {R"({"type":"error","kind":"k","message":"m"})", R"({"type":"token","delta":"x"})"},
         {R"(vrem://event {"code":"k","recoverable":false,"seq":0,"type":"error.surface","veil_message":"m"})",
          kEof}},
        {"invalid UTF-8 is replaced, not the end",
         {"{\"type\":\"token\",\"delta\":\"a\xff" "b\"}", R"({"type":"token","delta":"x"})"},
         {"vrem://event {\"seq\":0,\"text_chunk\":\"a\xEF\xBF\xBD" "b\",\"type\":\"answer.delta\"}",
          R"(vrem://event {"seq":1,"text_chunk":"x","type":"answer.delta"})", kEof}},
        {"an escaped lone surrogate reads as U+FFFD, a whole pair as itself",
         {R"({"type":"token","delta":"a\ud83d b"})", R"({"type":"token","delta":"\ude00\ud83d\ude00"})"},
         {"vrem://event {\"seq\":0,\"text_chunk\":\"a\xEF\xBF\xBD b\",\"type\":\"answer.delta\"}",
          "vrem://event {\"seq\":1,\"text_chunk\":\"\xEF\xBF\xBD\xF0\x9F\x98\x80\",\"type\":\"answer.delta\"}", kEof}},
        {"no output at all", {}, {kEof}},
    });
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
