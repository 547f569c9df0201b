// Full-text search over every stored turn, newest first, with highlighted
// snippets.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "db/search_bounds.hpp"
#include "db/search_lines.hpp"
#include "db/search_terms.hpp"
#include "db/store.hpp"
#include "db/store_commands.hpp"

namespace vantel::store {

namespace {

// The order and the limit apply to the bare matches first, and snippet() then
// runs for the kept rows only: on a word found in most turns that is most of
// the work saved.
//
// The kept rows are found without reading the index's stored columns: an index
// row and the turn it mirrors share their row id (the triggers keep it so),
// and the outer query still checks that the index row names that very turn, so
// a hit never pairs text with the wrong turn.
//
// The outer query walks the match once more, but only between the lowest and
// the highest kept row id (the newest turns sit close together), and reads an
// index row's columns only once its row id is among the kept ones. The CROSS
// JOINs fix that order, and the unary pluses keep the turn id check out of the
// lookup into the kept rows.
constexpr const char* kPlainSearchSql = R"sql(
WITH kept AS MATERIALIZED (
    SELECT t.rowid AS row_id, t.id AS turn_id, t.position AS position, t.role AS role, t.ts AS ts
    FROM turns_fts f
    JOIN turns t ON t.rowid = f.rowid
    WHERE f.turns_fts MATCH ?1
      AND EXISTS (SELECT 1 FROM conversations c WHERE c.id = t.conversation_id)
    ORDER BY t.ts DESC
    LIMIT ?2
)
SELECT turns_fts.conversation_id, c.title, turns_fts.turn_id, kept.position, kept.role,
       turn_snippet(turns_fts, 0, '⟦', '⟧', '…', 16), kept.ts
FROM turns_fts
CROSS JOIN kept ON kept.row_id = turns_fts.rowid
CROSS JOIN conversations c ON c.id = turns_fts.conversation_id
WHERE turns_fts MATCH ?1
  AND turns_fts.rowid >= (SELECT MIN(row_id) FROM kept)
  AND turns_fts.rowid <= (SELECT MAX(row_id) FROM kept)
  AND +turns_fts.turn_id = +kept.turn_id
ORDER BY kept.ts DESC
)sql";

}  // namespace

std::string match_expression(std::string_view query) {
    std::string expression;
    for (const std::string& word : query_words(query)) {
        if (!expression.empty()) expression.push_back(' ');
        expression += quoted_phrase(word);
    }
    // No word at all: an empty phrase, which matches nothing.
    if (expression.empty()) expression = "\"\"";
    return expression;
}

namespace {

// The walk keeps at most this many hits; a larger or negative limit (no limit
// at all) reads every match anyway and takes the plain query.
constexpr std::int64_t kWalkLimit = 1000;

ordered_json hit_record(const Statement& stmt, int first) {
    ordered_json hit = ordered_json::object();
    hit["conversation_id"] = stmt.text(first);
    hit["conversation_title"] = stmt.text(first + 1);
    hit["turn_id"] = stmt.text(first + 2);
    hit["position"] = stmt.integer(first + 3);
    hit["role"] = stmt.text(first + 4);
    hit["snippet"] = stmt.text(first + 5);
    hit["ts"] = stmt.integer(first + 6);
    return hit;
}

ordered_json plain_hits(sqlite3* conn, const char* sql, const std::string& expression, std::int64_t limit) {
    Statement stmt(conn, sql);
    stmt.bind(1, std::string_view(expression)).bind(2, limit);
    ordered_json hits = ordered_json::array();
    while (stmt.step()) hits.push_back(hit_record(stmt, 0));
    return hits;
}

struct Kept {
    std::int64_t ts;
    std::int64_t rowid;
};

// Newer first; among equal times the later row first.
bool newer(const Kept& a, const Kept& b) { return a.ts != b.ts ? a.ts > b.ts : a.rowid > b.rowid; }

// The walk: the matches from the newest row id down, each with its turn's time,
// in one statement (a lookup of the match by row id costs FTS5 a fresh seek in
// every segment, far more than stepping on).
constexpr const char* kWalkSql = R"sql(
SELECT turns_fts.rowid, t.ts
FROM turns_fts
CROSS JOIN turns t ON t.rowid = turns_fts.rowid
WHERE turns_fts MATCH ?1
  AND EXISTS (SELECT 1 FROM conversations c WHERE c.id = t.conversation_id)
ORDER BY turns_fts.rowid DESC
)sql";

// The kept rows' hits, in one pass over the match between the lowest and the
// highest kept row id: every match there was already seen by the walk, and an
// index row's turn and snippet are read only once its row id is among the kept
// ones (the unary plus keeps that test out of the index's hands). The index row
// must name the very turn it is paired with, as in the plain query.
constexpr const char* kKeptSql = R"sql(
SELECT turns_fts.rowid, turns_fts.conversation_id, c.title, turns_fts.turn_id, t.position, t.role,
       turn_snippet(turns_fts, 0, '⟦', '⟧', '…', 16)
FROM turns_fts
CROSS JOIN turns t ON t.rowid = turns_fts.rowid
CROSS JOIN conversations c ON c.id = turns_fts.conversation_id
WHERE turns_fts MATCH ?1
  AND turns_fts.rowid >= ?2
  AND turns_fts.rowid <= ?3
  AND +turns_fts.rowid IN (SELECT value FROM json_each(?4))
  AND +turns_fts.turn_id = +t.id
)sql";

// The same hits as the plain query, found by walking the matches from the
// newest row id down: the newest `limit` are kept, and the walk stops once no
// row below can be newer than the oldest kept one. Snippets are made for the
// kept rows only.
ordered_json walked_hits(sqlite3* conn, const SearchBounds::Prefix& bounds, const std::string& expression,
                         std::int64_t limit) {
    ordered_json hits = ordered_json::array();
    if (limit <= 0) return hits;
    std::vector<Kept> kept;
    {
        Statement walk(conn, kWalkSql);
        walk.bind(1, std::string_view(expression));
        auto size = static_cast<size_t>(limit);
        while (walk.step()) {
            std::int64_t rowid = walk.integer(0);
            if (kept.size() == size && SearchBounds::newest_at_or_below(bounds, rowid) <= kept.front().ts) break;
            Kept row{walk.integer(1), rowid};
            if (kept.size() < size) {
                kept.push_back(row);
                std::push_heap(kept.begin(), kept.end(), newer);
            } else if (newer(row, kept.front())) {
                std::pop_heap(kept.begin(), kept.end(), newer);
                kept.back() = row;
                std::push_heap(kept.begin(), kept.end(), newer);
            }
        }
    }
    if (kept.empty()) return hits;
    std::sort(kept.begin(), kept.end(), newer);

    std::int64_t lowest = kept.front().rowid, highest = kept.front().rowid;
    std::string rowids = "[";
    for (const Kept& row : kept) {
        lowest = std::min(lowest, row.rowid);
        highest = std::max(highest, row.rowid);
        if (rowids.size() > 1) rowids += ',';
        rowids += std::to_string(row.rowid);
    }
    rowids += ']';

    Statement found(conn, kKeptSql);
    found.bind(1, std::string_view(expression)).bind(2, lowest).bind(3, highest).bind(4, std::string_view(rowids));
    std::unordered_map<std::int64_t, ordered_json> by_rowid;
    while (found.step()) {
        ordered_json hit = ordered_json::object();
        hit["conversation_id"] = found.text(1);
        hit["conversation_title"] = found.text(2);
        hit["turn_id"] = found.text(3);
        hit["position"] = found.integer(4);
        hit["role"] = found.text(5);
        hit["snippet"] = found.text(6);
        by_rowid.emplace(found.integer(0), std::move(hit));
    }
    for (const Kept& row : kept) {
        auto at = by_rowid.find(row.rowid);
        if (at == by_rowid.end()) continue;
        at->second["ts"] = row.ts;
        hits.push_back(std::move(at->second));
    }
    return hits;
}

// One read snapshot for the bounds' check and both statements of the walk, so a
// write by another connection cannot fall between them. It writes nothing, so
// it simply ends with the search.
class Snapshot {
public:
    explicit Snapshot(sqlite3* conn) : m_conn(conn) { exec(conn, "BEGIN DEFERRED"); }
    ~Snapshot() {
        if (!sqlite3_get_autocommit(m_conn)) sqlite3_exec(m_conn, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    sqlite3* m_conn;
};

}  // namespace

Reply run_search(DbState& db, const char* sql, std::string_view query, std::int64_t limit) {
    std::string expression = match_expression(query);
    return run_command(db, [&](sqlite3* conn) { return answer(plain_hits(conn, sql, expression, limit)); });
}

Reply search_plain(DbState& db, std::string_view query, std::int64_t limit) {
    return run_search(db, kPlainSearchSql, query, limit);
}

Reply search_walk(DbState& db, std::string_view query, std::int64_t limit) {
    DbState::Lock lock(db);
    try {
        std::string expression = bounded_expression(lock.conn(), query);
        Snapshot snapshot(lock.conn());
        SearchBounds& bounds = lock.search_bounds();
        if (limit < 0 || limit > kWalkLimit || !bounds.refresh(lock.conn()))
            return answer(plain_hits(lock.conn(), kPlainSearchSql, expression, limit));
        return answer(walked_hits(lock.conn(), bounds.prefix(), expression, limit));
    } catch (const std::exception& e) {
        return Reply::failure(std::string("db: ") + e.what());
    }
}

Reply search_read(DbState& db, sqlite3* conn, std::string_view query, std::int64_t limit) {
    try {
        std::string expression = bounded_expression(conn, query);
        Snapshot snapshot(conn);
        bool walk = false;
        SearchBounds::Prefix bounds;
        {
            // The store's lock is held only to start the snapshot and take the
            // bounds: no write of the store's connection falls between the
            // two, so the bounds describe exactly the rows the search reads.
            DbState::Lock lock(db);
            try {
                exec(conn, "SELECT 1 FROM sqlite_schema LIMIT 1");
                SearchBounds& known = lock.search_bounds();
                walk = limit >= 0 && limit <= kWalkLimit && known.refresh(lock.conn());
                if (walk) bounds = known.prefix();
            } catch (const std::exception& e) {
                return Reply::failure(std::string("db: ") + e.what());
            }
        }
        if (!walk) return answer(plain_hits(conn, kPlainSearchSql, expression, limit));
        return answer(walked_hits(conn, bounds, expression, limit));
    } catch (const std::exception& e) {
        return Reply::failure(std::string("db: ") + e.what());
    }
}

void build_search_bounds(DbState& db) {
    DbState::Lock lock(db);
    lock.search_bounds().build_now(lock.conn());
}

Reply db_search(DbState& db, const Args& args) {
    return search_walk(db, args.text("query"), args.opt_i64("limit").value_or(kDefaultSearchLimit));
}

void db_search_beside(DbState& db, const Args& args, Answer answer) {
    std::string query = args.text("query");
    std::int64_t limit = args.opt_i64("limit").value_or(kDefaultSearchLimit);
    auto search = [&db, query = std::move(query), limit](sqlite3* conn, const std::string& error) {
        if (!conn) return Reply::failure("db: " + error);
        return search_read(db, conn, query, limit);
    };
    db.searches().post(args.opt_text("caller").value_or(""), std::move(search), std::move(answer));
}

}  // namespace vantel::store
