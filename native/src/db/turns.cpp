// Turns: reading, appending, annotating, rewriting and deleting them, and
// forking a conversation at one.
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "db/records.hpp"
#include "db/store.hpp"
#include "db/store_commands.hpp"

namespace vantel::store {

namespace {

constexpr const char* kInsertTurnSql =
    "INSERT INTO turns (id, conversation_id, position, role, content, reasoning, ts, meta_json)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

void insert_turn(sqlite3* conn, const TurnRow& turn) {
    Statement stmt(conn, kInsertTurnSql);
    stmt.bind(1, std::string_view(turn.id))
        .bind(2, std::string_view(turn.conversation_id))
        .bind(3, turn.position)
        .bind(4, std::string_view(turn.role))
        .bind(5, std::string_view(turn.content))
        .bind(6, turn.reasoning)
        .bind(7, turn.ts)
        .bind(8, turn.meta_json);
    stmt.run();
}

void touch(sqlite3* conn, const std::string& conversation_id, std::int64_t now) {
    Statement stmt(conn, "UPDATE conversations SET updated_at = ?1 WHERE id = ?2");
    stmt.bind(1, now).bind(2, std::string_view(conversation_id));
    stmt.run();
}

// The conversation a stored turn belongs to; no such turn fails the command.
std::string conversation_of_turn(sqlite3* conn, const std::string& turn_id) {
    Statement find(conn, "SELECT conversation_id FROM turns WHERE id = ?1");
    find.bind(1, std::string_view(turn_id));
    if (!find.step()) throw DbError(kNoRows);
    return find.raw_text(0);
}

}  // namespace

Reply db_get_turns(DbState& db, const Args& args) {
    const std::string& conversation_id = args.text("conversationId");
    return run_command(db, [&](sqlite3* conn) {
        Statement stmt(conn,
                       "SELECT id, conversation_id, position, role, content, reasoning, ts, meta_json"
                       " FROM turns WHERE conversation_id = ?1 ORDER BY position ASC");
        stmt.bind(1, std::string_view(conversation_id));
        ordered_json list = ordered_json::array();
        while (stmt.step()) list.push_back(to_record(row_to_turn(stmt)));
        return answer(list);
    });
}

Reply db_append_turn(DbState& db, const Args& args) {
    TurnRow turn;
    turn.conversation_id = args.text("conversationId");
    turn.role = args.text("role");
    turn.content = args.text("content");
    turn.reasoning = args.opt_text("reasoning");
    turn.meta_json = args.opt_text("metaJson");
    return run_command(db, [&](sqlite3* conn) {
        turn.id = make_id("turn_");
        turn.ts = epoch_ms_now();
        // One transaction, so that an answered error always means nothing was
        // stored: a turn whose touch failed is rolled back with it.
        Transaction tx(conn);
        {
            Statement next(conn, "SELECT MAX(position) FROM turns WHERE conversation_id = ?1");
            next.bind(1, std::string_view(turn.conversation_id));
            next.step();
            if (next.is_null(0)) {
                turn.position = 0;
            } else {
                std::int64_t last = next.integer(0);
                // Only a file written by another tool can get here, and the
                // next position must not wrap around to the most negative one.
                if (last == std::numeric_limits<std::int64_t>::max()) throw DbError("integer overflow");
                turn.position = last + 1;
            }
        }
        insert_turn(conn, turn);
        touch(conn, turn.conversation_id, turn.ts);
        tx.commit();
        return answer(to_record(turn));
    });
}

Reply db_delete_turn(DbState& db, const Args& args) {
    const std::string& turn_id = args.text("turnId");
    return run_command(db, [&](sqlite3* conn) {
        Transaction tx(conn);
        const std::string conversation_id = conversation_of_turn(conn, turn_id);
        {
            Statement del(conn, "DELETE FROM turns WHERE id = ?1");
            del.bind(1, std::string_view(turn_id));
            del.run();
        }
        touch(conn, conversation_id, epoch_ms_now());
        tx.commit();
        return answer(ordered_json(sanitize_utf8(conversation_id)));
    });
}

Reply db_set_turn_meta(DbState& db, const Args& args) {
    const std::string& turn_id = args.text("turnId");
    std::optional<std::string> meta_json = args.opt_text("metaJson");
    return run_command(db, [&](sqlite3* conn) {
        // A note about the turn, such as that its answer did not finish, not
        // a change of the conversation: its time of change stays.
        Statement update(conn, "UPDATE turns SET meta_json = ?1 WHERE id = ?2");
        update.bind(1, meta_json).bind(2, std::string_view(turn_id));
        update.run();
        if (sqlite3_changes(conn) == 0) throw DbError(kNoRows);
        return answer(ordered_json(nullptr));
    });
}

Reply db_update_turn(DbState& db, const Args& args) {
    const std::string& turn_id = args.text("turnId");
    const std::string& content = args.text("content");
    std::optional<std::string> reasoning = args.opt_text("reasoning");
    std::optional<std::string> meta_json = args.opt_text("metaJson");
    return run_command(db, [&](sqlite3* conn) {
        // An answer stored while it streams is written again as it grows and
        // once whole at its end: it then reads as if it had been appended
        // then, its time and its conversation's time of change both now.
        std::int64_t now = epoch_ms_now();
        Transaction tx(conn);
        const std::string conversation_id = conversation_of_turn(conn, turn_id);
        {
            Statement update(conn, "UPDATE turns SET content = ?1, reasoning = ?2, meta_json = ?3, ts = ?4 WHERE id = ?5");
            update.bind(1, std::string_view(content))
                .bind(2, reasoning)
                .bind(3, meta_json)
                .bind(4, now)
                .bind(5, std::string_view(turn_id));
            update.run();
        }
        touch(conn, conversation_id, now);
        tx.commit();
        return answer(ordered_json(now));
    });
}

Reply db_fork_conversation(DbState& db, const Args& args) {
    const std::string& turn_id = args.text("turnId");
    ConversationRow fork;
    fork.title = args.text("newTitle");
    fork.fork_from_turn_id = turn_id;
    return run_command(db, [&](sqlite3* conn) {
        Transaction tx(conn);
        std::int64_t fork_position = 0;
        {
            Statement find(conn,
                           "SELECT t.conversation_id, t.position, c.workspace_path, c.variant"
                           " FROM turns t JOIN conversations c ON c.id = t.conversation_id WHERE t.id = ?1");
            find.bind(1, std::string_view(turn_id));
            if (!find.step()) throw DbError(kNoRows);
            fork.parent_id = find.raw_text(0);
            fork_position = find.integer(1);
            fork.workspace_path = find.opt_raw_text(2);
            fork.variant = find.opt_raw_text(3);
        }
        fork.id = make_id("conv_");
        fork.created_at = fork.updated_at = epoch_ms_now();
        insert_conversation(conn, fork);
        // Every copy is read before the first is written, so the copies never
        // show up in the read.
        std::vector<TurnRow> copies;
        {
            Statement read(conn,
                           "SELECT id, conversation_id, position, role, content, reasoning, ts, meta_json"
                           " FROM turns WHERE conversation_id = ?1 AND position <= ?2 ORDER BY position ASC");
            read.bind(1, *fork.parent_id).bind(2, fork_position);
            while (read.step()) copies.push_back(row_to_turn(read, TextBytes::Raw));
        }
        for (TurnRow& copy : copies) {
            copy.id = make_id("turn_");
            copy.conversation_id = fork.id;
            insert_turn(conn, copy);
        }
        tx.commit();
        // The count is what was written: no statement after the commit can
        // fail a fork that exists.
        fork.turn_count = static_cast<std::int64_t>(copies.size());
        // Bytes carried over from the source unmended are mended as the answer
        // is written.
        return answer(to_record(fork));
    });
}

}  // namespace vantel::store
