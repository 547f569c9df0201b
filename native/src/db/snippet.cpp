#include "db/snippet.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace vantel::store {

namespace {

// How many steps of a snippet's work (matches read or weighed, tokens read)
// pass between two questions whether to stop.
constexpr unsigned kStopEvery = 1024;

// Asks the connection's stop function every kStopEvery steps; once it has
// said stop, every later question says so at once.
class Stopper {
public:
    explicit Stopper(const SnippetStop* stop) : m_stop(stop && stop->stopped ? stop : nullptr) {}

    bool step() {
        if (m_stopped) return true;
        if (!m_stop || ++m_steps % kStopEvery != 0) return false;
        m_stopped = m_stop->stopped(m_stop->context) != 0;
        return m_stopped;
    }

private:
    const SnippetStop* m_stop;
    unsigned m_steps = 0;
    bool m_stopped = false;
};

// One match of a query phrase in the column: its phrase and its first and
// last token.
struct Match {
    int phrase;
    int first;
    int last;
};

// The matches of one column, in the order of their positions. FTS5 gives them
// so already; the stable sort only makes that certain and keeps the order of
// matches that start at one token.
int column_matches(const Fts5ExtensionApi* api, Fts5Context* fts, int column, Stopper& stop,
                   std::vector<Match>& out) {
    int count = 0;
    int rc = api->xInstCount(fts, &count);
    for (int i = 0; rc == SQLITE_OK && i < count; ++i) {
        if (stop.step()) return SQLITE_INTERRUPT;
        int phrase = 0, col = 0, offset = 0;
        rc = api->xInst(fts, i, &phrase, &col, &offset);
        if (rc == SQLITE_OK && col == column)
            out.push_back({phrase, offset, offset + api->xPhraseSize(fts, phrase) - 1});
    }
    std::stable_sort(out.begin(), out.end(), [](const Match& a, const Match& b) { return a.first < b.first; });
    return rc;
}

// The score of the window of `tokens` tokens from `start`: a thousand for each
// phrase found in it and one for each further match. `adjusted`, when given,
// receives the start that centres the matches found in the window.
int window_score(const std::vector<Match>& matches, std::vector<unsigned char>& seen, int size, int start,
                 int tokens, int* adjusted) {
    std::fill(seen.begin(), seen.end(), 0);
    std::int64_t end = static_cast<std::int64_t>(start) + tokens;
    auto it = std::lower_bound(matches.begin(), matches.end(), start,
                               [](const Match& m, int at) { return m.first < at; });
    int score = 0;
    int first = -1, last = 0;
    for (; it != matches.end() && it->first < end; ++it) {
        score += seen[it->phrase] ? 1 : 1000;
        seen[it->phrase] = 1;
        if (first < 0) first = it->first;
        last = it->last + 1;
    }
    if (adjusted) {
        std::int64_t at = first - (tokens - (last - first)) / 2;
        if (at + tokens > size) at = size - tokens;
        if (at < 0) at = 0;
        *adjusted = static_cast<int>(at);
    }
    return score;
}

// The token positions that begin a sentence: the first token, and each one
// that follows white space after a full stop or a colon.
struct SentenceStarts {
    std::string_view text;
    Stopper* stop;
    int position = 0;
    std::vector<int> starts;

    static int on_token(void* self, int flags, const char*, int, int start, int) {
        auto& s = *static_cast<SentenceStarts*>(self);
        if (s.stop->step()) return SQLITE_INTERRUPT;
        if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
        if (s.position == 0) {
            s.starts.push_back(0);
        } else {
            int i = start - 1;
            char c = 0;
            for (; i >= 0; --i) {
                c = s.text[static_cast<size_t>(i)];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            }
            if (i != start - 1 && (c == '.' || c == ':')) s.starts.push_back(s.position);
        }
        ++s.position;
        return SQLITE_OK;
    }
};

// Walks the matches as the marks join them: matches that share a token are
// one marked run.
struct Runs {
    const std::vector<Match>* matches;
    size_t next = 0;
    int first = -1;
    int last = -1;

    void advance() {
        first = last = -1;
        for (; next < matches->size(); ++next) {
            const Match& m = (*matches)[next];
            if (first < 0) {
                first = m.first;
                last = m.last;
            } else if (m.first <= last) {
                last = std::max(last, m.last);
            } else {
                break;
            }
        }
    }
};

// Copies the window's text with its runs marked. Tokenizing stops once the
// window's last token is written.
struct Marker {
    Stopper* stop;
    std::string_view text;
    std::string_view open;
    std::string_view close;
    int range_first = 0;
    int range_last = 0;
    Runs runs;
    int position = 0;
    int copied = 0;
    bool is_open = false;
    std::string out;

    void copy_to(int end) {
        if (end > copied) out.append(text.substr(static_cast<size_t>(copied), static_cast<size_t>(end - copied)));
        copied = end;
    }

    static int on_token(void* self, int flags, const char*, int, int start, int end) {
        auto& m = *static_cast<Marker*>(self);
        if (m.stop->step()) return SQLITE_INTERRUPT;
        if (flags & FTS5_TOKEN_COLOCATED) return SQLITE_OK;
        int at = m.position++;
        if (at < m.range_first) return SQLITE_OK;
        if (at > m.range_last) return SQLITE_DONE;
        if (m.range_first && at == m.range_first) m.copied = start;
        // A token outside the open run that starts past what is written ends it.
        if (m.is_open && (at <= m.runs.first || m.runs.first < 0) && start > m.copied) {
            m.out.append(m.close);
            m.is_open = false;
        }
        if (at == m.runs.first && !m.is_open) {
            m.copy_to(start);
            m.out.append(m.open);
            m.copied = start;
            m.is_open = true;
        }
        if (at == m.runs.last) {
            if (!m.is_open) {
                m.out.append(m.open);
                m.is_open = true;
            }
            m.copy_to(end);
            m.runs.advance();
        }
        if (at == m.range_last) {
            if (m.is_open) {
                if (m.runs.first >= 0 && at >= m.runs.first) m.copy_to(end);
                m.out.append(m.close);
                m.is_open = false;
            }
            m.copy_to(end);
            return SQLITE_DONE;
        }
        return SQLITE_OK;
    }
};

std::string_view value_text(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value))) : std::string_view();
}

int make_snippet(const Fts5ExtensionApi* api, Fts5Context* fts, int column, std::string_view open,
                 std::string_view close, std::string_view ellipsis, int tokens, Stopper& stop, std::string& out) {
    std::vector<Match> matches;
    int rc = column_matches(api, fts, column, stop, matches);
    if (rc != SQLITE_OK) return rc;
    const char* text = nullptr;
    int bytes = 0;
    rc = api->xColumnText(fts, column, &text, &bytes);
    if (rc != SQLITE_OK) return rc;
    if (!text) return SQLITE_OK;
    std::string_view doc(text, static_cast<size_t>(bytes));
    int size = 0;
    rc = api->xColumnSize(fts, column, &size);
    if (rc != SQLITE_OK) return rc;

    SentenceStarts sentences{doc, &stop, 0, {}};
    rc = api->xTokenize(fts, text, bytes, &sentences, &SentenceStarts::on_token);
    if (rc != SQLITE_OK) return rc;

    // Each match is a candidate start, centred on what its window finds, and
    // so is the start of its sentence, preferred by a little; the first best
    // score wins.
    std::vector<unsigned char> seen(static_cast<size_t>(std::max(api->xPhraseCount(fts), 1)));
    int best_score = 0, best_start = 0;
    const std::vector<int>& starts = sentences.starts;
    for (const Match& m : matches) {
        if (stop.step()) return SQLITE_INTERRUPT;
        if (m.first > size) return SQLITE_CORRUPT_VTAB;
        int adjusted = 0;
        int score = window_score(matches, seen, size, m.first, tokens, &adjusted);
        if (score > best_score) {
            best_score = score;
            best_start = adjusted;
        }
        if (!starts.empty() && size > tokens) {
            int sentence = *std::prev(std::upper_bound(starts.begin() + 1, starts.end(), m.first));
            if (sentence < m.first) {
                score = window_score(matches, seen, size, sentence, tokens, nullptr) + (sentence == 0 ? 120 : 100);
                if (score > best_score) {
                    best_score = score;
                    best_start = sentence;
                }
            }
        }
    }

    Marker marker{&stop, doc, open, close, best_start, best_start + tokens - 1, Runs{&matches}, 0, 0, false, {}};
    marker.runs.advance();
    while (marker.runs.first >= 0 && marker.runs.first < best_start) marker.runs.advance();
    if (best_start > 0) marker.out.append(ellipsis);
    rc = api->xTokenize(fts, text, bytes, &marker, &Marker::on_token);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) return rc;
    if (marker.is_open) marker.out.append(close);
    if (marker.range_last >= size - 1) {
        marker.copy_to(bytes);
    } else {
        marker.out.append(ellipsis);
    }
    out = std::move(marker.out);
    return SQLITE_OK;
}

void snippet_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int count,
                      sqlite3_value** values) {
    if (count != 5) {
        sqlite3_result_error(ctx, "wrong number of arguments to function turn_snippet()", -1);
        return;
    }
    int column = sqlite3_value_int(values[0]);
    if (column < 0 || column >= api->xColumnCount(fts)) {
        sqlite3_result_error(ctx, "turn_snippet() needs the number of one column", -1);
        return;
    }
    std::string out;
    Stopper stop(static_cast<const SnippetStop*>(api->xUserData(fts)));
    int rc = make_snippet(api, fts, column, value_text(values[1]), value_text(values[2]), value_text(values[3]),
                          sqlite3_value_int(values[4]), stop, out);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

std::string register_snippet(sqlite3* conn, const SnippetStop* stop) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) {
        std::string error = sqlite3_errmsg(conn);
        sqlite3_finalize(stmt);
        return error;
    }
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (!api) return "no FTS5 module";
    void* context = const_cast<SnippetStop*>(stop);
    if (api->xCreateFunction(api, kSnippetFunction, context, &snippet_function, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(conn);
    return {};
}

}  // namespace vantel::store
