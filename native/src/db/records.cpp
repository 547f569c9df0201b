/*
 * Describes the store's records twice over: store_seam declares each record's keys and types, and
 * to_record builds the matching JSON objects, writing the same keys in the same order as the seam
 * declares them. Rows come from statements through row_to_conversation and row_to_turn, which read
 * columns by position. insert_conversation is the one writer here.
 */
#include "db/records.hpp"

#include "db/commands.hpp"
#include "db/store_commands.hpp"

namespace vantel {

// Conversation carries turn_count and preview, which are not columns of the conversations table;
// they come from the list query's extra columns 10 and 11. SearchHit's keys follow the order that
// the search builds its hits in.
Seam store_seam() {
    const Type text = Type::text(), opt_text = Type::text().or_null(), count = Type::i64(), flag = Type::boolean();
    return {.records = {{"Conversation",
                         {{"id", text},
                          {"title", text},
                          {"workspace_path", opt_text},
                          {"parent_id", opt_text},
                          {"fork_from_turn_id", opt_text},
                          {"variant", opt_text},
                          {"pinned", flag},
                          {"archived", flag},
                          {"created_at", count},
                          {"updated_at", count},
                          {"turn_count", count},
                          {"preview", opt_text},
                          {"system_prompt", opt_text}}},
                        {"StoredTurn",
                         {{"id", text},
                          {"conversation_id", text},
                          {"position", count},
                          {"role", text},
                          {"content", text},
                          {"reasoning", opt_text},
                          {"ts", count},
                          {"meta_json", opt_text}}},
                        {"SearchHit",
                         {{"conversation_id", text},
                          {"conversation_title", text},
                          {"turn_id", text},
                          {"position", count},
                          {"role", text},
                          {"snippet", text},
                          {"ts", count}}}},
            .constants = {{"DEFAULT_TITLE", store::kDefaultTitle}}};
}

}  // namespace vantel

namespace vantel::store {

namespace {

// Takes a non-const reference so the text can be moved out rather than copied; the optional stays
// engaged but emptied. This is only sound because each to_record owns its row by value and reads
// each field once.
ordered_json nullable(std::optional<std::string>& value) {
    return value ? ordered_json(std::move(*value)) : ordered_json(nullptr);
}

}  // namespace

ordered_json to_record(ConversationRow row) {
    ordered_json record = ordered_json::object();
    record["id"] = std::move(row.id);
    record["title"] = std::move(row.title);
    record["workspace_path"] = nullable(row.workspace_path);
    record["parent_id"] = nullable(row.parent_id);
    record["fork_from_turn_id"] = nullable(row.fork_from_turn_id);
    record["variant"] = nullable(row.variant);
    record["pinned"] = row.pinned;
    record["archived"] = row.archived;
    record["created_at"] = row.created_at;
    record["updated_at"] = row.updated_at;
    record["turn_count"] = row.turn_count;
    record["preview"] = nullable(row.preview);
    record["system_prompt"] = nullable(row.system_prompt);
    return record;
}

ordered_json to_record(TurnRow row) {
    ordered_json record = ordered_json::object();
    record["id"] = std::move(row.id);
    record["conversation_id"] = std::move(row.conversation_id);
    record["position"] = row.position;
    record["role"] = std::move(row.role);
    record["content"] = std::move(row.content);
    record["reasoning"] = nullable(row.reasoning);
    record["ts"] = row.ts;
    record["meta_json"] = nullable(row.meta_json);
    return record;
}

// turn_count, preview and system_prompt in the row are not written. The statement fixes pinned and
// archived at 0, and system_prompt, being left out, takes the column's default.
void insert_conversation(sqlite3* conn, const ConversationRow& row) {
    Statement stmt(conn,
                   "INSERT INTO conversations (id, title, workspace_path, parent_id, fork_from_turn_id, variant,"
                   " pinned, archived, created_at, updated_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0, ?7, ?8)");
    // Bind indexes follow the ?N placeholders, not the column list. For example, ?7 is created_at,
    // the ninth column named.
    stmt.bind(1, std::string_view(row.id))
        .bind(2, std::string_view(row.title))
        .bind(3, row.workspace_path)
        .bind(4, row.parent_id)
        .bind(5, row.fork_from_turn_id)
        .bind(6, row.variant)
        .bind(7, row.created_at)
        .bind(8, row.updated_at);
    stmt.run();
}

// Reads by position, so the select must list its thirteen columns exactly in this order, with
// turn_count at 10, preview at 11 and system_prompt at 12; a query that differs misassigns fields
// silently.
ConversationRow row_to_conversation(const Statement& stmt) {
    ConversationRow row;
    row.id = stmt.text(0);
    row.title = stmt.text(1);
    row.workspace_path = stmt.opt_text(2);
    row.parent_id = stmt.opt_text(3);
    row.fork_from_turn_id = stmt.opt_text(4);
    row.variant = stmt.opt_text(5);
    row.pinned = stmt.flag(6);
    row.archived = stmt.flag(7);
    row.created_at = stmt.integer(8);
    row.updated_at = stmt.integer(9);
    row.turn_count = stmt.integer(10);
    row.preview = stmt.opt_text(11);
    row.system_prompt = stmt.opt_text(12);
    return row;
}

TurnRow row_to_turn(const Statement& stmt, TextBytes bytes) {
    // Only the text columns switch between raw_text and text; position and ts are read as integers
    // either way.
    bool raw = bytes == TextBytes::Raw;
    auto text = [&](int column) { return raw ? stmt.raw_text(column) : stmt.text(column); };
    auto opt_text = [&](int column) { return raw ? stmt.opt_raw_text(column) : stmt.opt_text(column); };
    TurnRow row;
    row.id = text(0);
    row.conversation_id = text(1);
    row.position = stmt.integer(2);
    row.role = text(3);
    row.content = text(4);
    row.reasoning = opt_text(5);
    row.ts = stmt.integer(6);
    row.meta_json = opt_text(7);
    return row;
}

}  // namespace vantel::store
