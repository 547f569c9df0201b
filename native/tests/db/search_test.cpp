// Full-text search through the dispatcher: the safe match expression, what is
// found, the order, the limit and the snippets.
#include <limits>
#include <random>

#include "db/store_commands.hpp"
#include "db/store_fixture.hpp"

namespace vantel {
namespace {

using testing::StoreTest;

// The cases show how `match_expression` builds a query: it splits on ASCII and Unicode white space
// and on NUL, and wraps each piece in double quotes with any inner quote doubled. Operators such
// as OR, NEAR or `col:` therefore become plain quoted words. Input with no word at all gives the
// empty phrase `""`.
TEST(MatchExpressionTest, EveryWordBecomesOneQuotedPhrase) {
    struct Case {
        std::string query, expression;
    };
    using namespace std::string_literals;
    // A worked case: the word `"hi"` has its two quotes doubled to `""hi""`, and wrapping that
    // gives `"""hi"""`.
    const std::vector<Case> cases = {
        {"", "\"\""},
        {" \t\r\n\v\f ", "\"\""},
        {"\u00A0\u3000\u2028", "\"\""},
        {"kernel", "\"kernel\""},
        {"  two   words ", "\"two\" \"words\""},
        {"say \"hi\"", "\"say\" \"\"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a OR b NOT (c*) ^d col:e NEAR(f g)", "\"a\" \"OR\" \"b\" \"NOT\" \"(c*)\" \"^d\" \"col:e\" \"NEAR(f\" \"g)\""},
        {"tab\tline\nfeed", "\"tab\" \"line\" \"feed\""},
        {"no\u00A0break\u2003em\u205Fmath\u0085next", "\"no\" \"break\" \"em\" \"math\" \"next\""},
        {"hello\0world"s, "\"hello\" \"world\""},
        {"\0"s, "\"\""},
        {"zero\u200Bwidth", "\"zero\u200Bwidth\""},  // U+200B is not white space
        {"caf\u00E9 na\u00EFve", "\"caf\u00E9\" \"na\u00EFve\""},
    };
    // The query is streamed on failure so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(store::match_expression(c.query), c.expression) << c.query;
}

// Seeds one conversation and reads back what `db_search` answers, as plain text in answer order.
class SearchTest : public StoreTest {
protected:
    // Turns with known times, oldest first, so the expected order is known.
    void seed(const std::vector<std::string>& texts) {
        // Each call makes a new conversation; the tests below call `seed` once each.
        m_conversation = create("Notes");
        for (const auto& text : texts) m_turns.push_back(append(m_conversation, text));
        // Turn i gets ts 1000 + i through the side connection, so the last seeded turn is the
        // newest and leads the answer.
        for (size_t i = 0; i < m_turns.size(); ++i)
            side_sql("UPDATE turns SET ts = " + std::to_string(1000 + i) + " WHERE id = '" +
                     m_turns[i]["id"].get<std::string>() + "'");
    }

    // The contents found, in the order answered.
    std::vector<std::string> found(const json& args) {
        std::vector<std::string> out;
        // Each hit's `snippet` is collected in the order `db_search` returned it.
        for (auto& hit : ok("db_search", args)) out.push_back(hit["snippet"]);
        for (auto& text : out) {
            // Snippets mark the matches; compare the turns by their bare text.
            for (const char* marker : {"⟦", "⟧"})
                for (size_t at; (at = text.find(marker)) != std::string::npos;) text.erase(at, 3);
        }
        // For a short turn the snippet spans the whole content, so the stripped text equals the
        // stored content.
        return out;
    }

    std::string m_conversation;
    std::vector<ordered_json> m_turns;
};

TEST_F(SearchTest, FindsTurnsWithEveryWordAndNeverMisfiresOnSyntax) {
    seed({
        "The kernel connected to the bus",           // 0
        "Connecting kernels is hard",                // 1
        "use a OR b NOT c",                          // 2
        "call f(x) then g*",                         // 3
        "she said \"quoted words\" here",            // 4
        "a well-known trick",                        // 5
        "column:filter looks like syntax ^caret",    // 6
        "NEAR the end",                              // 7
    });
    // Maps seeded indexes to their stored contents, so the expected lists stay in step with
    // `seed`.
    auto texts = [&](std::initializer_list<int> indexes) {
        std::vector<std::string> out;
        for (int i : indexes) out.push_back(m_turns[i]["content"]);
        return out;
    };
    struct Case {
        std::string query;
        std::vector<std::string> expected;  // newest first
    };
    // Expected lists are newest first, so {1, 0} means turn 1 (ts 1001) before turn 0 (ts 1000).
    const std::vector<Case> cases = {
        {"kernel", texts({1, 0})},
        {"KERNEL", texts({1, 0})},
        {"connect", texts({1, 0})},              // porter: connected, connecting
        {"connections kernel", texts({1, 0})},
        {"bus kernel", texts({0})},              // both words, any order, not adjacent
        {"kernel bus", texts({0})},
        {"kernel missing", {}},
        {"OR", texts({2})},
        {"NOT", texts({2})},
        {"b NOT c", texts({2})},
        {"a OR", texts({2})},
        {"f(x)", texts({3})},
        {"(x", texts({3})},
        {"g*", texts({3})},
        {"*", {}},
        {"\"quoted", texts({4})},
        {"\"quoted words\"", texts({4})},
        {"words\" \"quoted", texts({4})},
        {"well-known", texts({5})},
        {"known-well", {}},                      // a hyphenated word is a phrase in order
        {"column:filter", texts({6})},
        {"^caret", texts({6})},
        {"NEAR(the end)", texts({7})},
        {"!!! ...", {}},
        {"kernel !!!", texts({1, 0})},
        {"", {}},
        {" \t\n ", {}},
        {std::string("kernel\0bus", 10), texts({0})},
    };
    // Only `query` is passed, so the default limit applies; no case here comes near it.
    for (const auto& c : cases) EXPECT_EQ(found({{"query", c.query}}), c.expected) << c.query;
}

// Whatever the operator types, the expression is well formed: pieces of FTS5
// syntax in any mix never make the search fail.
TEST_F(SearchTest, NoMixOfQuerySyntaxMakesTheSearchFail) {
    // One turn holding most FTS5 operators and brackets, so some random queries also find it.
    seed({"alpha \"beta\" (gamma) delta* NEAR epsilon: zeta^ OR eta NOT theta AND iota + kappa - lambda"});
    const std::vector<std::string> pieces = {
        "\"", "\"\"", "(", ")", "*", "^", ":", "+", "-", "{", "}", "[", "]", ",", ".", "'", "\\",
        "NEAR", "NEAR(", "OR", "AND", "NOT", "alpha", "beta", "content:", "turn_id:", " ", "\t", "\n",
        std::string(1, '\0'), "\u3000", "\u00A0", "\u00E9", "\u27E6", "\xF0\x9F\x98\x80",
    };
    // A fixed seed makes every run build the same 300 queries, so a failure can be reproduced.
    std::mt19937 rng(20261216);
    // Each query joins 1 to 12 pieces chosen with repeats.
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(1, 12);
    for (int round = 0; round < 300; ++round) {
        std::string query;
        for (size_t n = length(rng); n > 0; --n) query += pieces[pick(rng)];
        Reply reply = call("db_search", {{"query", query}});
        // Only success is checked; the query is printed as JSON so NUL and control bytes show
        // escaped.
        EXPECT_TRUE(reply.ok) << "query " << json(query).dump() << ": " << reply.value;
    }
}

TEST_F(SearchTest, HitsCarryTheTurnAndItsConversationsCurrentTitle) {
    seed({"alpha one", "beta two", "alpha three"});
    // The rename comes after seeding, so the title in the hits must be the conversation's current
    // title.
    ok("db_rename_conversation", {{"id", m_conversation}, {"title", "Renamed"}});
    ordered_json hits = ok("db_search", {{"query", "alpha"}});
    ASSERT_EQ(hits.size(), 2u);
    const ordered_json& hit = hits[0];
    // The fixture's `keys` keeps written order, so this also fixes the field order of a hit.
    EXPECT_EQ(keys(hit), (std::vector<std::string>{"conversation_id", "conversation_title", "turn_id", "position",
                                                   "role", "snippet", "ts"}));
    EXPECT_EQ(hit["conversation_id"], m_conversation);
    EXPECT_EQ(hit["conversation_title"], "Renamed");
    EXPECT_EQ(hit["turn_id"], m_turns[2]["id"]);
    // Positions count from 0, so the third seeded turn has position 2.
    EXPECT_EQ(hit["position"], 2);
    EXPECT_EQ(hit["role"], "user");
    EXPECT_EQ(hit["snippet"], "⟦alpha⟧ three");
    EXPECT_EQ(hit["ts"], 1002);
    // The second hit is the older "alpha one"; "beta two" does not match.
    EXPECT_EQ(hits[1]["turn_id"], m_turns[0]["id"]);
}

TEST_F(SearchTest, LimitBoundsTheAnswerNewestFirst) {
    std::vector<std::string> texts;
    // Sixty matching turns, more than the default limit of 50.
    for (int i = 0; i < 60; ++i) texts.push_back("common entry number " + std::to_string(i));
    seed(texts);
    struct Case {
        json limit;  // null here means the key is left out
        size_t count;
    };
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // An absent limit gives 50. Zero gives none, and a positive limit gives at most that many. Any
    // negative value, including the smallest int64, gives every match.
    const std::vector<Case> cases = {{nullptr, 50}, {0, 0},     {1, 1},     {-1, 60},   {-5, 60},
                                     {7, 7},        {1000, 60}, {kMin, 60}, {kMax, 60}};
    for (const auto& c : cases) {
        json args = {{"query", "common"}};
        if (!c.limit.is_null()) args["limit"] = c.limit;
        ordered_json hits = ok("db_search", args);
        ASSERT_EQ(hits.size(), c.count) << args.dump();
        // Whatever the limit, hit i is the turn seeded 59 - i, the newest first.
        for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i]["turn_id"], m_turns[59 - i]["id"]);
    }
    // An explicit JSON null acts like a missing key.
    EXPECT_EQ(ok("db_search", {{"query", "common"}, {"limit", nullptr}}).size(), 50u);
    // A fractional number or a numeric string is rejected; `rfind(…, 0) == 0` tests that the error
    // starts with that text.
    EXPECT_EQ(err("db_search", {{"query", "common"}, {"limit", 1.5}}).rfind("invalid args `limit`", 0), 0u);
    EXPECT_EQ(err("db_search", {{"query", "common"}, {"limit", "5"}}).rfind("invalid args `limit`", 0), 0u);
}

// Time, not storage order, decides which turns are kept: here the newest two
// are the first and the last stored, with matching turns between them.
TEST_F(SearchTest, TheNewestAreKeptWhereverTheyAreStored) {
    seed({"lantern one", "lantern two", "lantern three", "lantern four", "lantern five"});
    // Forking at turn 4 copies all five turns into a new conversation, so ten turns match
    // "lantern" (checked at the end).
    ordered_json fork = ok("db_fork_conversation", {{"turnId", m_turns[4]["id"]}, {"newTitle", "Copy"}});
    // Turn 0, stored first, gets the newest time. The fork's position 1, stored last, gets the
    // second newest.
    side_sql("UPDATE turns SET ts = 9000 WHERE id = '" + m_turns[0]["id"].get<std::string>() + "';" +
             "UPDATE turns SET ts = 8000 WHERE conversation_id = '" + fork["id"].get<std::string>() +
             "' AND position = 1");
    // With limit 2 only these two may be answered, although the rows between them also match.
    ordered_json hits = ok("db_search", {{"query", "lantern"}, {"limit", 2}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["turn_id"], m_turns[0]["id"]);
    EXPECT_EQ(hits[0]["ts"], 9000);
    EXPECT_EQ(hits[0]["snippet"], "⟦lantern⟧ one");
    EXPECT_EQ(hits[1]["conversation_id"], fork["id"]);
    EXPECT_EQ(hits[1]["conversation_title"], "Copy");
    EXPECT_EQ(hits[1]["position"], 1);
    EXPECT_EQ(hits[1]["ts"], 8000);
    EXPECT_EQ(hits[1]["snippet"], "⟦lantern⟧ two");
    EXPECT_EQ(ok("db_search", {{"query", "lantern"}}).size(), 10u);
}

TEST_F(SearchTest, SnippetsMarkMatchesAndCutLongTextToSixteenTokens) {
    std::string words;
    // Forty distinct filler tokens on each side of "needle" make the turn far longer than a
    // snippet.
    for (int i = 0; i < 40; ++i) words += "filler" + std::to_string(i) + " ";
    seed({
        "Short, with Punctuation! intact.",
        words + "needle " + words,
        "a well-known trick",
    });
    struct Case {
        std::string query, snippet;
    };
    const std::vector<Case> cases = {
        {"punctuation", "Short, with ⟦Punctuation⟧! intact."},
        {"short intact", "⟦Short⟧, with Punctuation! ⟦intact⟧."},
        {"well-known", "a ⟦well-known⟧ trick"},
    };
    for (const auto& c : cases) {
        ordered_json hits = ok("db_search", {{"query", c.query}});
        ASSERT_EQ(hits.size(), 1u) << c.query;
        EXPECT_EQ(hits[0]["snippet"], c.snippet);
    }
    std::string snippet = ok("db_search", {{"query", "needle"}})[0]["snippet"];
    EXPECT_NE(snippet.find("⟦needle⟧"), std::string::npos) << snippet;
    // The snippet starts and ends with U+2026, three bytes in UTF-8, since text was cut on both
    // sides.
    EXPECT_EQ(snippet.rfind("…", 0), 0u) << snippet;
    EXPECT_EQ(snippet.substr(snippet.size() - 3), "…") << snippet;
    size_t tokens = 1;
    // Tokens are counted as spaces plus one; fillers contain no punctuation, so this counts words.
    for (char ch : snippet) tokens += ch == ' ';
    EXPECT_LE(tokens, 16u) << snippet;
}

TEST_F(SearchTest, ArchivedIsFoundDeletedIsNotForksAreFoundTwice) {
    seed({"orchid in the greenhouse", "orchid by the window"});
    // Archiving does not hide turns from search.
    ok("db_set_archived", {{"id", m_conversation}, {"archived", true}});
    EXPECT_EQ(ok("db_search", {{"query", "orchid"}}).size(), 2u);

    // Forking at turn 0 copies only that turn, with its time, so "greenhouse" is found twice at
    // the same ts.
    ordered_json fork = ok("db_fork_conversation", {{"turnId", m_turns[0]["id"]}, {"newTitle", "Fork"}});
    ordered_json hits = ok("db_search", {{"query", "greenhouse"}});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]["ts"], hits[1]["ts"]);
    std::set<std::string> owners = {hits[0]["conversation_id"], hits[1]["conversation_id"]};
    EXPECT_EQ(owners, (std::set<std::string>{m_conversation, fork["id"]}));

    ok("db_delete_turn", {{"turnId", m_turns[1]["id"]}});
    // No fork holds a copy of turn 1, so deleting it leaves no match.
    EXPECT_EQ(ok("db_search", {{"query", "window"}}), ordered_json::array());
    // Deleting the fork drops its copied turn from the results.
    ok("db_delete_conversation", {{"id", fork["id"]}});
    hits = ok("db_search", {{"query", "greenhouse"}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["conversation_id"], m_conversation);
}

// A file edited by another tool may hold bytes that are not UTF-8; every
// answer carries U+FFFD for them and no command fails.
TEST_F(StoreTest, TextThatIsNotUtf8ReadsWithReplacementCharacters) {
    std::string id = create("ok");
    ordered_json turn = append(id, "placeholder");
    // The side connection stores raw bytes cast to TEXT, which the commands themselves would never
    // write.
    side_sql("UPDATE conversations SET title = CAST(X'6261FF64' AS TEXT), workspace_path = CAST(X'C3' AS TEXT),"
             " system_prompt = CAST(X'EDA08021' AS TEXT);"
             "UPDATE turns SET content = CAST(X'6D6F7468FE20776F7264' AS TEXT), role = CAST(X'80' AS TEXT),"
             " meta_json = CAST(X'7BF0' AS TEXT), reasoning = CAST(X'E282' AS TEXT)");
    // The three-byte UTF-8 form of U+FFFD.
    const std::string bad = "\xEF\xBF\xBD";
    ordered_json row = listed(id);
    EXPECT_EQ(row["title"], "ba" + bad + "d");
    EXPECT_EQ(row["workspace_path"], bad);
    // The listed preview is taken from the turn content and is mended the same way.
    EXPECT_EQ(row["preview"], "moth" + bad + " word");
    EXPECT_EQ(row["system_prompt"], bad + bad + bad + "!");

    ordered_json turns = ok("db_get_turns", {{"conversationId", id}});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0]["content"], "moth" + bad + " word");
    EXPECT_EQ(turns[0]["role"], bad);
    EXPECT_EQ(turns[0]["meta_json"], "{" + bad);
    EXPECT_EQ(turns[0]["reasoning"], bad);

    ordered_json hits = ok("db_search", {{"query", "word"}});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]["conversation_title"], "ba" + bad + "d");
    // The snippet mends the bad byte and still marks the match after it.
    EXPECT_EQ(hits[0]["snippet"], "moth" + bad + " ⟦word⟧");

    // A fork copies the stored bytes as they are, not the mended answer.
    ordered_json fork = ok("db_fork_conversation", {{"turnId", turn["id"]}, {"newTitle", "f"}});
    EXPECT_EQ(fork["workspace_path"], bad);
    // Read through the side connection as hex, so the check sees the copied bytes rather than
    // mended text.
    EXPECT_EQ(side_one("SELECT hex(content) FROM turns WHERE conversation_id = '" +
                       fork["id"].get<std::string>() + "'"),
              "6D6F7468FE20776F7264");
}

// Rows another tool wrote with values of the wrong kind fail the read with a
// clear error instead of a guess.
TEST_F(StoreTest, AValueOfTheWrongKindFailsTheRead) {
    std::string id = create("c");
    append(id, "x");
    // A text value in the integer `ts` column.
    side_sql("UPDATE turns SET ts = 'yesterday'");
    std::string error = err("db_get_turns", {{"conversationId", id}});
    // The error starts with the column type it found, and the column name appears in it.
    EXPECT_EQ(error.rfind("db: Invalid column type TEXT", 0), 0u) << error;
    EXPECT_NE(error.find("ts"), std::string::npos) << error;
    // The failed read does not stop other commands: the listing still answers with the one
    // conversation.
    EXPECT_EQ(ok("db_list_conversations").size(), 1u);
}

}  // namespace
}  // namespace vantel
