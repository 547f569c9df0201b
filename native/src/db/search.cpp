// Full-text search over every stored turn, newest first, with highlighted
// snippets.
#include <cstdint>

#include "db/store.hpp"
#include "db/store_commands.hpp"

namespace vantel::store {

namespace {

// The order and the limit apply to the bare matches first; snippet() then runs
// for the kept rows only, which matters for words found in most turns. The
// CROSS JOIN keeps the kept rows as the outer loop, so each snippet is one
// rowid lookup in the index.
constexpr const char* kSearchSql = R"sql(
SELECT kept.conversation_id, kept.title, kept.turn_id, kept.position, kept.role,
       snippet(turns_fts, 0, '⟦', '⟧', '…', 16), kept.ts
FROM (
    SELECT f.rowid AS fts_rowid, f.conversation_id AS conversation_id, c.title AS title,
           f.turn_id AS turn_id, t.position AS position, t.role AS role, t.ts AS ts
    FROM turns_fts f
    JOIN turns t ON t.id = f.turn_id
    JOIN conversations c ON c.id = f.conversation_id
    WHERE f.turns_fts MATCH ?1
    ORDER BY t.ts DESC
    LIMIT ?2
) AS kept
CROSS JOIN turns_fts ON turns_fts.rowid = kept.fts_rowid
WHERE turns_fts MATCH ?1
ORDER BY kept.ts DESC
)sql";

// Decodes the code point at `i` of valid UTF-8 and advances past it.
char32_t next_code_point(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        i += 1;
        return c;
    }
    if (c < 0xE0) {
        char32_t cp = ((c & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
        i += 2;
        return cp;
    }
    if (c < 0xF0) {
        char32_t cp = ((c & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
        i += 3;
        return cp;
    }
    char32_t cp = ((c & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                  (byte(i + 3) & 0x3Fu);
    i += 4;
    return cp;
}

// Unicode's White_Space characters, and U+0000: a NUL ends FTS5's reading of
// the expression early ("unterminated string"), so it separates words instead.
bool separates_words(char32_t cp) {
    switch (cp) {
        case 0x0000:
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string match_expression(std::string_view query) {
    // The page always sends UTF-8; mending first makes the split safe for any
    // bytes a direct caller might pass.
    std::string text = sanitize_utf8(query);
    std::string expression;
    bool in_word = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t cp = next_code_point(text, i);
        if (separates_words(cp)) {
            if (in_word) expression.push_back('"');
            in_word = false;
            continue;
        }
        if (!in_word) {
            if (!expression.empty()) expression.push_back(' ');
            expression.push_back('"');
            in_word = true;
        }
        if (cp == '"') expression.push_back('"');
        expression.append(text, start, i - start);
    }
    if (in_word) expression.push_back('"');
    // No word at all: an empty phrase, which matches nothing.
    if (expression.empty()) expression = "\"\"";
    return expression;
}

Reply db_search(DbState& db, const Args& args) {
    std::string expression = match_expression(args.text("query"));
    std::int64_t limit = args.opt_i64("limit").value_or(kDefaultSearchLimit);
    return run_command(db, [&](sqlite3* conn) {
        Statement stmt(conn, kSearchSql);
        stmt.bind(1, std::string_view(expression)).bind(2, limit);
        ordered_json hits = ordered_json::array();
        while (stmt.step()) {
            ordered_json hit = ordered_json::object();
            hit["conversation_id"] = stmt.text(0);
            hit["conversation_title"] = stmt.text(1);
            hit["turn_id"] = stmt.text(2);
            hit["position"] = stmt.integer(3);
            hit["role"] = stmt.text(4);
            hit["snippet"] = stmt.text(5);
            hit["ts"] = stmt.integer(6);
            hits.push_back(std::move(hit));
        }
        return Reply::success(hits);
    });
}

}  // namespace vantel::store
