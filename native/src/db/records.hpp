// The store's records as the page receives them: `Conversation` and
// `StoredTurn`, with their keys in declared order and every key present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reply.hpp"
#include "db/store.hpp"

namespace vantel::store {

struct ConversationRow {
    std::string id;
    std::string title;
    std::optional<std::string> workspace_path;
    std::optional<std::string> parent_id;
    std::optional<std::string> fork_from_turn_id;
    std::optional<std::string> variant;
    bool pinned = false;
    bool archived = false;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::int64_t turn_count = 0;
    std::optional<std::string> preview;
    std::optional<std::string> system_prompt;
};

struct TurnRow {
    std::string id;
    std::string conversation_id;
    std::int64_t position = 0;
    std::string role;
    std::string content;
    std::optional<std::string> reasoning;
    std::int64_t ts = 0;
    std::optional<std::string> meta_json;
};

// Writes a new conversation with its identity, title, origin and times; it
// starts neither pinned nor archived and without a system prompt. Creating
// and forking both write their conversation through this.
void insert_conversation(sqlite3* conn, const ConversationRow& row);

// Taken by value: the texts move into the record instead of being copied.
ordered_json to_record(ConversationRow row);
ordered_json to_record(TurnRow row);

// The conversation columns in record order, as the list query selects them.
ConversationRow row_to_conversation(const Statement& stmt);
enum class TextBytes { Mended, Raw };

// The `turns` columns in table order. Raw keeps the stored bytes, for copies
// that are written back.
TurnRow row_to_turn(const Statement& stmt, TextBytes bytes = TextBytes::Mended);

}  // namespace vantel::store
