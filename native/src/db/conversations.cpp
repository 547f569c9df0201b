// Conversations: listing, creating, changing, deleting and the last active one.
#include "base/clock.hpp"
#include "db/records.hpp"
#include "db/store.hpp"
#include "db/store_commands.hpp"

namespace vantel::store {

namespace {

// The turn count and the preview are computed per row from idx_turns_conv;
// neither is stored.
constexpr const char* kListSql = R"sql(
SELECT c.id, c.title, c.workspace_path, c.parent_id, c.fork_from_turn_id, c.variant,
       c.pinned, c.archived, c.created_at, c.updated_at,
       (SELECT COUNT(*) FROM turns t WHERE t.conversation_id = c.id),
       (SELECT t.content FROM turns t WHERE t.conversation_id = c.id ORDER BY t.position DESC LIMIT 1),
       c.system_prompt
FROM conversations c
WHERE ?1 = 1 OR c.archived = 0
ORDER BY c.pinned DESC, c.updated_at DESC
)sql";

// A change of one column that also touches the row. `sql` binds the new value
// as ?1, the clock reading as ?2 and the id as ?3.
template <class Value>
Reply change(DbState& db, const char* sql, const std::string& id, const Value& value) {
    return run_command(db, [&](sqlite3* conn) {
        std::int64_t now = epoch_ms_now();
        Statement stmt(conn, sql);
        // Binds in the order the SQL numbers them. The statement's result is never checked, so an
        // unknown id changes nothing and still answers null.
        stmt.bind(1, value).bind(2, now).bind(3, std::string_view(id));
        stmt.run();
        return Reply::null();
    });
}

}  // namespace

Reply db_list_conversations(DbState& db, const Args& args) {
    // Absent means false. Bound as ?1, it feeds the SQL's "?1 = 1" test, which lets archived rows
    // through only when it is true.
    bool include_archived = args.opt_bool("includeArchived").value_or(false);
    return run_command(db, [&](sqlite3* conn) {
        Statement stmt(conn, kListSql);
        stmt.bind(1, include_archived);
        ordered_json list = ordered_json::array();
        while (stmt.step()) list.push_back(to_record(row_to_conversation(stmt)));
        return answer(list);
    });
}

Reply db_create_conversation(DbState& db, const Args& args) {
    ConversationRow row;
    // A missing title takes kDefaultTitle, while a missing workspace or variant stays absent.
    row.title = args.opt_text("title").value_or(kDefaultTitle);
    row.workspace_path = args.opt_text("workspacePath");
    row.variant = args.opt_text("variant");
    return run_command(db, [&](sqlite3* conn) {
        row.id = make_id("conv_");
        // Created and updated share one clock reading, so a new conversation sorts as the most
        // recently updated.
        row.created_at = row.updated_at = epoch_ms_now();
        insert_conversation(conn, row);
        // Answers the row as built here, not as read back from the table.
        return answer(to_record(row));
    });
}

Reply db_rename_conversation(DbState& db, const Args& args) {
    return change(db, "UPDATE conversations SET title = ?1, updated_at = ?2 WHERE id = ?3", args.text("id"),
                  std::string_view(args.text("title")));
}

Reply db_set_pinned(DbState& db, const Args& args) {
    // Each change also stamps updated_at. So pinning, archiving, renaming or setting a prompt
    // moves the conversation up the list, and an unarchived one becomes db_last_active's answer.
    return change(db, "UPDATE conversations SET pinned = ?1, updated_at = ?2 WHERE id = ?3", args.text("id"),
                  args.boolean("pinned"));
}

Reply db_set_archived(DbState& db, const Args& args) {
    return change(db, "UPDATE conversations SET archived = ?1, updated_at = ?2 WHERE id = ?3", args.text("id"),
                  args.boolean("archived"));
}

Reply db_set_workspace(DbState& db, const Args& args) {
    return change(db, "UPDATE conversations SET workspace_path = ?1, updated_at = ?2 WHERE id = ?3",
                  args.text("id"), args.opt_text("workspacePath"));
}

Reply db_set_system_prompt(DbState& db, const Args& args) {
    return change(db, "UPDATE conversations SET system_prompt = ?1, updated_at = ?2 WHERE id = ?3",
                  args.text("id"), args.opt_text("systemPrompt"));
}

Reply db_delete_conversation(DbState& db, const Args& args) {
    const std::string& id = args.text("id");
    return run_command(db, [&](sqlite3* conn) {
        // The cascade removes the turns, and their delete trigger the index rows.
        Statement stmt(conn, "DELETE FROM conversations WHERE id = ?1");
        stmt.bind(1, std::string_view(id));
        // Deleting an unknown id is no error; the answer is null either way.
        stmt.run();
        return Reply::null();
    });
}

Reply db_last_active(DbState& db, const Args&) {
    return run_command(db, [&](sqlite3* conn) {
        Statement stmt(conn, "SELECT id FROM conversations WHERE archived = 0 ORDER BY updated_at DESC LIMIT 1");
        // With no unarchived conversation the answer is null, which matches the row's text-or-null
        // type.
        if (!stmt.step()) return Reply::null();
        return answer(ordered_json(stmt.text(0)));
    });
}

}  // namespace vantel::store
