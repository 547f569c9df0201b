#include "db/search_terms.hpp"

#include <set>
#include <stdexcept>

#include <sqlite3.h>

#include "base/text.hpp"

namespace vantel::store {

namespace {

// Unicode's White_Space characters, and U+0000: a NUL ends FTS5's reading of
// the expression early ("unterminated string"), so it separates words instead.
bool separates_words(char32_t cp) { return cp == 0 || is_unicode_white_space(cp); }

fts5_api* fts5_of(sqlite3* conn) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    return api;
}

// The index's tokenizer ('porter' over unicode61, as the table declares it),
// for the life of one search.
class Tokenizer {
public:
    explicit Tokenizer(sqlite3* conn) {
        fts5_api* api = fts5_of(conn);
        void* context = nullptr;
        if (!api || api->xFindTokenizer(api, "porter", &context, &m_module) != SQLITE_OK ||
            m_module.xCreate(context, nullptr, 0, &m_tokenizer) != SQLITE_OK)
            throw std::runtime_error("no FTS5 tokenizer");
    }
    ~Tokenizer() { m_module.xDelete(m_tokenizer); }
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // A word's tokens as a query reads them, each with the byte its text ends at.
    struct Token {
        std::string text;
        int end;
    };
    std::vector<Token> tokens(std::string_view word) {
        std::vector<Token> out;
        auto take = [](void* self, int flags, const char* token, int bytes, int, int end) {
            // A colocated token stands at the place of the one before it.
            if (!(flags & FTS5_TOKEN_COLOCATED))
                static_cast<std::vector<Token>*>(self)->push_back({std::string(token, static_cast<size_t>(bytes)), end});
            return SQLITE_OK;
        };
        int rc = m_module.xTokenize(m_tokenizer, &out, FTS5_TOKENIZE_QUERY, word.data(), static_cast<int>(word.size()),
                                    take);
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
        return out;
    }

private:
    fts5_tokenizer m_module{};
    Fts5Tokenizer* m_tokenizer = nullptr;
};

}  // namespace

std::vector<std::string> query_words(std::string_view query) {
    // The page always sends UTF-8; mending first makes the split safe for any
    // bytes a direct caller might pass.
    std::string text = sanitize_utf8(query);
    std::vector<std::string> words;
    bool in_word = false;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        size_t len = 1;
        char32_t cp = decode_code_point(text, i, len);
        i += len;
        if (separates_words(cp)) {
            in_word = false;
            continue;
        }
        if (!in_word) words.emplace_back();
        in_word = true;
        words.back().append(text, start, i - start);
    }
    return words;
}

std::string quoted_phrase(std::string_view word) {
    std::string phrase = "\"";
    for (char c : word) {
        if (c == '"') phrase.push_back('"');
        phrase.push_back(c);
    }
    phrase.push_back('"');
    return phrase;
}

std::string bounded_expression(sqlite3* conn, std::string_view query) {
    Tokenizer tokenizer(conn);
    std::set<std::vector<std::string>> seen;
    std::string expression;
    int left = kMaxSearchTokens;
    for (const std::string& word : query_words(query)) {
        if (left == 0) break;
        auto tokens = tokenizer.tokens(word);
        if (tokens.empty()) continue;
        size_t kept = std::min(tokens.size(), static_cast<size_t>(left));
        std::vector<std::string> key;
        for (size_t t = 0; t < kept; ++t) key.push_back(tokens[t].text);
        if (!seen.insert(std::move(key)).second) continue;
        left -= static_cast<int>(kept);
        if (!expression.empty()) expression.push_back(' ');
        // A word cut inside ends with its last kept token.
        std::string_view text = word;
        if (kept < tokens.size()) text = text.substr(0, static_cast<size_t>(tokens[kept - 1].end));
        expression += quoted_phrase(text);
    }
    // No token at all: an empty phrase, which matches nothing.
    return expression.empty() ? "\"\"" : expression;
}

}  // namespace vantel::store
