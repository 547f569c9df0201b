// The search hits' snippet: FTS5's own snippet() choice of window and marks,
// at a cost that grows with the turn's length only.
//
// The built-in function scores every match of a turn against every other, and
// every sentence start before it, which on a pasted log with thousands of
// occurrences of the searched words takes seconds for one turn. The matches
// come in the order of their positions, so the ones inside a window are found
// by moving two ends forward, and a match's sentence by a binary search: the
// same window wins, by the same scores and the same rule among equal ones,
// and the same text comes out.
#pragma once

#include <string>

struct sqlite3;

namespace vantel::store {

// The SQL name of the function. It takes the same arguments as snippet():
// the table, the column (0 or more), the opening and closing marks, the
// ellipsis and the number of tokens.
inline constexpr const char* kSnippetFunction = "turn_snippet";

// Asked now and then while a snippet is made: a snippet of a long turn runs
// inside one step of its statement, where the connection's progress handler
// is never called. Non-zero stops the statement with SQLITE_INTERRUPT.
struct SnippetStop {
    int (*stopped)(void* context) = nullptr;
    void* context = nullptr;
};

// Adds the function to the connection's FTS5 module, with what it asks
// whether to stop (nothing when `stop` names no function; it must outlive the
// connection). Returns the error, or an empty text.
std::string register_snippet(sqlite3* conn, const SnippetStop* stop = nullptr);

}  // namespace vantel::store
