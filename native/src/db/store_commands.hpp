// The store commands, each taking the shared connection and its call's
// arguments. Their rows of the command table are in commands.cpp; the benchmark
// calls them directly.
#pragma once

#include <string>
#include <string_view>

#include "base/commands.hpp"
#include "db/db_state.hpp"

struct sqlite3;

namespace vantel::store {

// Conversations.
Reply db_list_conversations(DbState& db, const Args& args);
Reply db_create_conversation(DbState& db, const Args& args);
Reply db_rename_conversation(DbState& db, const Args& args);
Reply db_set_pinned(DbState& db, const Args& args);
Reply db_set_archived(DbState& db, const Args& args);
Reply db_set_workspace(DbState& db, const Args& args);
Reply db_set_system_prompt(DbState& db, const Args& args);
Reply db_delete_conversation(DbState& db, const Args& args);
Reply db_last_active(DbState& db, const Args& args);

// Turns and forking.
Reply db_get_turns(DbState& db, const Args& args);
Reply db_append_turn(DbState& db, const Args& args);
Reply db_delete_turn(DbState& db, const Args& args);
Reply db_set_turn_meta(DbState& db, const Args& args);
Reply db_update_turn(DbState& db, const Args& args);
Reply db_fork_conversation(DbState& db, const Args& args);

// Full-text search. The command runs `db_search_beside`: on the caller's
// search line, with a read connection of its own, answering `answer` there;
// `db_search` runs the same search on the store's own connection, for the
// benchmark.
Reply db_search(DbState& db, const Args& args);
void db_search_beside(DbState& db, const Args& args, Answer answer);

// The search on `conn`, a read connection of its own: the store's lock is
// held only while the snapshot starts and the bounds are copied.
Reply search_read(DbState& db, sqlite3* conn, std::string_view query, std::int64_t limit);

// The FTS5 match expression for the operator's text as written: every word a
// quoted phrase, so nothing in it reads as query syntax. The searches run its
// bounded form, each different word once and at most kMaxSearchTokens tokens
// (db/search_terms.hpp); the reference queries run this one.
std::string match_expression(std::string_view query);

// Runs a search statement that takes the match expression as ?1 and the limit
// as ?2 and yields the hit columns in their record order; the benchmark runs
// the naive form through it.
Reply run_search(DbState& db, const char* sql, std::string_view query, std::int64_t limit);

// The search as one ordered, limited query over every match.
Reply search_plain(DbState& db, std::string_view query, std::int64_t limit);

// The search `db_search` runs: the walk from the newest row down when the row
// blocks' time bounds are known, else the plain query. Both give the same
// hits in the same order, except in which of several turns of equal time
// come first or make the cut.
Reply search_walk(DbState& db, std::string_view query, std::int64_t limit);

// Reads the time bounds at once instead of waiting for the store's reader.
void build_search_bounds(DbState& db);

inline constexpr std::int64_t kDefaultSearchLimit = 50;
inline constexpr const char* kDefaultTitle = "New conversation";

}  // namespace vantel::store
