// The bounded terms of a search: each different word once, as the index's
// tokenizer reads it, and no more than kMaxSearchTokens tokens; and a snippet
// that asks whether to stop while it reads a long turn.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/search_terms.hpp"
#include "db/snippet.hpp"

namespace vantel {
namespace {

// `count` words made of a stem and a number, from `first`, each its own token.
std::string numbered(const std::string& stem, int count, const char* separator = " ", int first = 0) {
    std::string out;
    for (int i = first; i < first + count; ++i) out += (i > first ? separator : "") + stem + std::to_string(i);
    return out;
}

std::string phrases(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "\"" : " \"") + word + "\"";
    return out;
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &m_conn), SQLITE_OK); }
    void TearDown() override { sqlite3_close(m_conn); }
    sqlite3* m_conn = nullptr;
};

using BoundedExpressionTest = Connection;

TEST_F(BoundedExpressionTest, EachDifferentWordOnceAndNoMoreThanTheTokenBound) {
    static_assert(store::kMaxSearchTokens == 32, "the cases below cut at 32 tokens");
    std::string repeated;
    for (int i = 0; i < 40; ++i) repeated += "lorem ipsum dolor sit amet ";
    struct Case {
        std::string query, expression;
    };
    const std::vector<Case> cases = {
        {"kernel", "\"kernel\""},
        {"", "\"\""},
        {"!!! ...", "\"\""},
        {"kernel !!! bus", "\"kernel\" \"bus\""},
        {"say \"hi\"", "\"say\" \"\"\"hi\"\"\""},
        // Repeated, in another case, with punctuation or another porter ending:
        // the same tokens, so the first word alone.
        {"kernel Kernel KERNEL, (kernel)", "\"kernel\""},
        {"connect connected connecting Connects", "\"connect\""},
        {repeated, "\"lorem\" \"ipsum\" \"dolor\" \"sit\" \"amet\""},
        // A phrase of several tokens is a term of its own beside its words.
        {"well-known well known well-known", "\"well-known\" \"well\" \"known\""},
        // Cut after 32 tokens: at a word's end, or inside the word that passes the count.
        {numbered("t", 40), phrases({numbered("t", 32, "\" \"")})},
        {numbered("a", 40, "-"), phrases({numbered("a", 32, "-")})},
        {numbered("t", 30) + " " + numbered("x", 5, "-"), phrases({numbered("t", 30, "\" \""), "x0-x1"})},
        // Left-out words take none of the bound.
        {repeated + numbered("t", 27), phrases({"lorem\" \"ipsum\" \"dolor\" \"sit\" \"amet", numbered("t", 27, "\" \"")})},
    };
    for (const auto& c : cases) EXPECT_EQ(store::bounded_expression(m_conn, c.query), c.expression) << c.query;
}

using SnippetStopTest = Connection;

// A snippet runs inside one step of its statement, where no progress handler
// is called: it asks on its own, and stops part-way through the turn.
TEST_F(SnippetStopTest, ASnippetAsksWhetherToStopWhileItReadsALongTurn) {
    ASSERT_EQ(sqlite3_exec(m_conn, "CREATE VIRTUAL TABLE f USING fts5(content, tokenize = 'porter')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "lorem ipsum dolor sit amet ";
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(m_conn, "INSERT INTO f(content) VALUES (?1)", -1, &insert, nullptr), SQLITE_OK);
    sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);

    struct Asked {
        int times = 0;
        int stop_at = 0;  // 0: never
        static int ask(void* self) {
            auto& a = *static_cast<Asked*>(self);
            return ++a.times == a.stop_at ? 1 : 0;
        }
    } asked_by_snippet;
    store::SnippetStop stop{&Asked::ask, &asked_by_snippet};
    ASSERT_EQ(store::register_snippet(m_conn, &stop), "");
    // The snippet, or "" with `error` set when the statement failed.
    auto snippet = [&](int stop_at, int& asked, std::string& error) {
        asked_by_snippet = {0, stop_at};
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_conn,
                                     "SELECT turn_snippet(f, 0, '[', ']', '...', 16) FROM f WHERE f MATCH '\"ipsum\" \"amet\"'",
                                     -1, &stmt, nullptr),
                  SQLITE_OK);
        int rc = sqlite3_step(stmt);
        std::string out;
        if (rc == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        error = rc == SQLITE_ROW ? "" : sqlite3_errmsg(m_conn);
        sqlite3_finalize(stmt);
        asked = asked_by_snippet.times;
        return out;
    };
    int asked = 0;
    std::string error;
    // Asked many times over a turn of 100,000 tokens, and never told to stop,
    // it makes the snippet.
    EXPECT_EQ(snippet(0, asked, error), "lorem [ipsum] dolor sit [amet] lorem [ipsum] dolor sit [amet] lorem [ipsum] "
                                        "dolor sit [amet] lorem...")
        << error;
    EXPECT_GT(asked, 100);
    // Told to stop at the third question, it stops there.
    EXPECT_EQ(snippet(3, asked, error), "");
    EXPECT_EQ(error, "interrupted");
    EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace vantel
