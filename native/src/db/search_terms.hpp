// The terms a search looks for, bounded so that no query costs more than a
// short one: the operator's words as the index's own tokenizer reads them,
// each different one once, and no more tokens than kMaxSearchTokens.
//
// For each row a snippet is made of, FTS5 lines up the matches of all the
// query's phrases by looking at every phrase for each match, and the snippet
// weighs every match of every phrase: a pasted paragraph searched against a
// long turn that holds its words often costs the square of the paragraph's
// length. A word repeated, or one that differs from an earlier
// one only in case or in a porter ending, finds nothing the first did not, so
// it is left out; the tokens after the first kMaxSearchTokens are cut, and a
// turn then needs only the words before the cut.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vantel::store {

// A search reads at most this many tokens of its query.
inline constexpr int kMaxSearchTokens = 32;

// The operator's words: `query` split at Unicode white space (and at NUL,
// which would end FTS5's reading of the expression), after invalid UTF-8 is
// mended.
std::vector<std::string> query_words(std::string_view query);

// The FTS5 phrase string of one word: the word in double quotes, each of its
// own double quotes doubled.
std::string quoted_phrase(std::string_view word);

// The match expression a search runs on `conn`: the phrases of the query's
// words in their order, without the words that yield no token or only the
// tokens of an earlier word, and cut after kMaxSearchTokens tokens (inside a
// word when it is the one that passes the count). Throws std::runtime_error
// when the connection has no FTS5 tokenizer.
std::string bounded_expression(sqlite3* conn, std::string_view query);

}  // namespace vantel::store
