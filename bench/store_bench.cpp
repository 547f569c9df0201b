// Benchmark of the conversation store on a seeded database: search for words
// from very rare to common and for two words at limits 1, 12 and 50 (against
// the plain ordered query, and at limit 50 the form that makes a snippet for
// every match before the limit), the same searches through the headless
// harness, listing the conversations, opening a long conversation, the rate
// of appends, searches of words frequent inside turns, and queries of many
// words against one long turn.
//
//   store_bench             100,000 turns in 1,000 conversations
//   store_bench --million   1,000,000 turns
//   store_bench --turns N   N turns
//   store_bench --quick     a small store and few rounds, for CI
//   store_bench --frequent  only the searches of words frequent inside turns
//                           and of many words against a long turn
//   store_bench --keep      leave the seeded store behind and print where
//   store_bench --store DIR measure the store an earlier --keep left in DIR,
//                           without seeding and without the appends
//   store_bench --seed-only DIR [--turns N] [--conversations N] [--long N]
//                           only seed DIR/vantel.db, with the long conversation
//                           the most recently changed one, and print its id
//
// The harness is vantel-bridge beside the build's bench folder, or the one
// VANTEL_BRIDGE names.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.hpp"
#include "base/clock.hpp"
#include "base/identity.hpp"
#include "db/db_state.hpp"
#include "db/search_lines.hpp"
#include "db/store.hpp"
#include "db/store_commands.hpp"

namespace fs = std::filesystem;
using namespace vantel;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    long turns = 100000;
    int conversations = 1000;
    int long_conversation = 2000;
    int rounds = 25;
    int appends = 2000;
    bool quick = false;
};

// Words the generated vocabulary can never make (it builds words of
// consonant-vowel syllables without q or y), planted at known rates.
struct Planted {
    const char* word;
    double rate;
};
const Planted kPlanted[] = {
    {"zephyr", 0.0001},  // about 100 turns of a million
    {"quasar", 0.001},   // very rare
    {"kestrel", 0.10},   // rare: about one turn in ten
    {"signal", 0.30},
    {"system", 0.90},    // common: most turns
};

class TextMaker {
public:
    explicit TextMaker(unsigned seed) : m_rng(seed) {
        const char* consonants = "bcdfghjklmnprstvwxz";
        const char* vowels = "aeiou";
        std::uniform_int_distribution<int> syllables(1, 4), c(0, 18), v(0, 4);
        for (int i = 0; i < 20000; ++i) {
            std::string w;
            for (int s = syllables(m_rng); s > 0; --s) {
                w += consonants[c(m_rng)];
                w += vowels[v(m_rng)];
            }
            m_vocabulary.push_back(w);
        }
        // Zipf-like weights, as word frequencies in real text fall off.
        std::vector<double> weights;
        for (size_t i = 0; i < m_vocabulary.size(); ++i) weights.push_back(1.0 / std::pow(i + 1.0, 1.07));
        m_zipf = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }

    std::string turn_text(bool assistant) {
        std::uniform_int_distribution<int> length = assistant ? std::uniform_int_distribution<int>(40, 240)
                                                              : std::uniform_int_distribution<int>(6, 40);
        int words = length(m_rng);
        std::vector<std::string> parts;
        for (int i = 0; i < words; ++i) parts.push_back(m_vocabulary[m_zipf(m_rng)]);
        std::uniform_real_distribution<double> chance(0, 1);
        std::uniform_int_distribution<int> where(0, words - 1);
        for (const auto& p : kPlanted)
            if (chance(m_rng) < p.rate) parts[where(m_rng)] = p.word;
        std::string text;
        for (int i = 0; i < words; ++i) {
            if (i) text += (i % 11 == 0) ? ". " : (i % 7 == 0 ? ", " : " ");
            text += parts[i];
        }
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
    }

private:
    std::mt19937 m_rng;
    std::vector<std::string> m_vocabulary;
    std::discrete_distribution<size_t> m_zipf;
};

void check(int rc, sqlite3* conn, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(conn));
        std::exit(1);
    }
}

// Seeds the store the way the commands write it, in large transactions. The
// first conversation is the long one; the rest share the other turns. Times
// rise by one second per turn, so no two turns share a time.
std::string seed(DbState& db, const Options& o) {
    DbState::Lock lock(db);
    sqlite3* conn = lock.conn();
    TextMaker maker(7);
    sqlite3_stmt* conv = nullptr;
    sqlite3_stmt* turn = nullptr;
    check(sqlite3_prepare_v2(conn,
                             "INSERT INTO conversations (id, title, pinned, archived, created_at, updated_at)"
                             " VALUES (?1, ?2, ?3, 0, ?4, ?5)",
                             -1, &conv, nullptr),
          conn, "prepare");
    check(sqlite3_prepare_v2(conn,
                             "INSERT INTO turns (id, conversation_id, position, role, content, reasoning, ts, meta_json)"
                             " VALUES (?1, ?2, ?3, ?4, ?5, NULL, ?6, NULL)",
                             -1, &turn, nullptr),
          conn, "prepare");
    std::int64_t ts = epoch_ms_now() - o.turns * 1000 - 1000000;
    long rest = o.turns - o.long_conversation;
    std::string long_id;
    long written = 0;
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    for (int c = 0; c < o.conversations; ++c) {
        long count = c == 0 ? o.long_conversation : rest / (o.conversations - 1) + (c <= rest % (o.conversations - 1));
        std::string id = store::make_id("conv_");
        if (c == 0) long_id = id;
        std::int64_t first = ts;
        std::vector<std::string> texts;
        for (long i = 0; i < count; ++i) {
            std::string text = maker.turn_text(i % 2 == 1);
            std::string tid = store::make_id("turn_");
            sqlite3_bind_text(turn, 1, tid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(turn, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(turn, 3, i);
            sqlite3_bind_text(turn, 4, i % 2 ? "assistant" : "user", -1, SQLITE_STATIC);
            sqlite3_bind_text(turn, 5, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(turn, 6, ts += 1000);
            // The conversation row comes first for the foreign key.
            if (i == 0) {
                std::string title = "Conversation " + std::to_string(c);
                sqlite3_bind_text(conv, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(conv, 2, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(conv, 3, c % 50 == 0);
                sqlite3_bind_int64(conv, 4, first);
                sqlite3_bind_int64(conv, 5, first + count * 1000);
                check(sqlite3_step(conv), conn, "insert conversation");
                sqlite3_reset(conv);
            }
            check(sqlite3_step(turn), conn, "insert turn");
            sqlite3_reset(turn);
            if (++written % 20000 == 0) {
                sqlite3_exec(conn, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
                std::fprintf(stderr, "\rseeded %ld turns", written);
            }
        }
    }
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
    std::fprintf(stderr, "\rseeded %ld turns\n", written);
    sqlite3_finalize(conv);
    sqlite3_finalize(turn);
    return long_id;
}

// The form that computes a snippet for every match before ordering and
// limiting, for comparison.
constexpr const char* kNaiveSql = R"sql(
SELECT f.conversation_id, c.title, f.turn_id, t.position, t.role,
       snippet(turns_fts, 0, '⟦', '⟧', '…', 16), t.ts
FROM turns_fts f
JOIN turns t ON t.id = f.turn_id
JOIN conversations c ON c.id = f.conversation_id
WHERE f.turns_fts MATCH ?1
ORDER BY t.ts DESC
LIMIT ?2
)sql";

Reply naive_search(DbState& db, const std::string& query, std::int64_t limit) {
    return store::run_search(db, kNaiveSql, query, limit);
}

struct Figures {
    double median, p95;
    int rounds;
};

// The first call warms the page cache and is not counted, unless it alone
// takes a good part of the budget; further rounds stop once the budget is
// spent.
template <class Fn>
Figures measure(int rounds, Fn&& fn, double budget_ms = 4000) {
    auto timed = [&] {
        auto start = Clock::now();
        fn();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ms;
    double spent = timed();
    if (spent > budget_ms / 4) ms.push_back(spent);
    while (static_cast<int>(ms.size()) < rounds && (ms.empty() || spent < budget_ms)) {
        ms.push_back(timed());
        spent += ms.back();
    }
    std::sort(ms.begin(), ms.end());
    size_t p95 = std::min(ms.size() - 1, static_cast<size_t>(std::ceil(ms.size() * 0.95)) - 1);
    return {ms[ms.size() / 2], ms[p95], static_cast<int>(ms.size())};
}

Reply must(Reply reply, const char* what) {
    if (!reply.ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, reply.value.c_str());
        std::exit(1);
    }
    return reply;
}

// The store at `file`, opened (made when missing); null, with the error on
// standard error, when it cannot be.
std::shared_ptr<DbState> open_store(const fs::path& file) {
    auto opened = DbState::open(file);
    if (auto* error = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "open: %s\n", error->c_str());
        return nullptr;
    }
    return std::get<std::shared_ptr<DbState>>(opened);
}

// A new conversation of that title, with no workspace or variant; its id.
std::string create_conversation(DbState& db, const std::string& title) {
    Args create;
    create.set("title", title);
    create.set("workspacePath", std::monostate{});
    create.set("variant", std::monostate{});
    return json::parse(must(store::db_create_conversation(db, create), "create").value)["id"];
}

std::int64_t scalar(DbState& db, const char* sql) {
    DbState::Lock lock(db);
    store::Statement stmt(lock.conn(), sql);
    stmt.step();
    return stmt.integer(0);
}

long count_matches(DbState& db, const std::string& query) {
    DbState::Lock lock(db);
    store::Statement stmt(lock.conn(), "SELECT COUNT(*) FROM turns_fts WHERE turns_fts MATCH ?1");
    stmt.bind(1, store::match_expression(query));
    stmt.step();
    return static_cast<long>(stmt.integer(0));
}

// The headless harness on pipes, one request at a time.
class Bridge {
public:
    // Starts `program` with its data folder under `data_home`; false when it
    // cannot be started.
    bool start(const fs::path& program, const fs::path& data_home) {
        SpawnOptions options;
        options.argv = {program.string()};
        options.set_env["XDG_DATA_HOME"] = data_home.string();
        options.err = Stdio::Inherit;
        auto started = spawn_child(options);
        if (auto* error = std::get_if<std::string>(&started)) {
            std::fprintf(stderr, "start %s: %s\n", program.c_str(), error->c_str());
            return false;
        }
        m_child = std::get<Child>(started);
        m_from = fdopen(m_child.stdout_fd, "r");
        return m_from != nullptr;
    }

    ~Bridge() {
        close_fd(m_child.stdin_fd);
        if (m_from) std::fclose(m_from);
        if (m_child.pid > 0) waitpid(m_child.pid, nullptr, 0);
    }

    // Sends one call and answers the value of its answer, or exits on an error
    // answer or a lost harness.
    std::string call(const std::string& cmd, const json& args) {
        std::string id = std::to_string(++m_id);
        std::string line = "{\"id\":" + id + ",\"cmd\":" + json(cmd).dump() + ",\"args\":" + args.dump() + "}\n";
        for (size_t done = 0; done < line.size();) {
            ssize_t n = ::write(m_child.stdin_fd, line.data() + done, line.size() - done);
            if (n <= 0) fail(cmd, "the harness stopped reading");
            done += static_cast<size_t>(n);
        }
        std::string ok = "{\"id\":" + id + ",\"ok\":";
        std::string err = "{\"id\":" + id + ",\"err\":";
        std::string answer;
        while (read_line(answer)) {
            if (answer.rfind(ok, 0) == 0) return answer.substr(ok.size(), answer.size() - ok.size() - 1);
            if (answer.rfind(err, 0) == 0) fail(cmd, answer.c_str());
        }
        fail(cmd, "the harness ended");
        return {};
    }

private:
    [[noreturn]] static void fail(const std::string& cmd, const char* why) {
        std::fprintf(stderr, "harness %s: %s\n", cmd.c_str(), why);
        std::exit(1);
    }

    bool read_line(std::string& out) {
        out.clear();
        int c;
        while ((c = std::fgetc(m_from)) != EOF) {
            if (c == '\n') return true;
            out.push_back(static_cast<char>(c));
        }
        return false;
    }

    Child m_child;
    std::FILE* m_from = nullptr;
    long m_id = 0;
};

fs::path bridge_program(const char* argv0) {
    if (const char* named = std::getenv("VANTEL_BRIDGE"); named && *named) return named;
    std::error_code ignored;
    fs::path self = fs::canonical("/proc/self/exe", ignored);
    if (self.empty()) self = fs::absolute(argv0);
    return self.parent_path().parent_path() / "vantel-bridge";
}

// "yes" when two answers are the same text; "ties" when they differ only in
// which of several hits of equal time come first or make the cut at the end
// (no order is asked for among those); "NO" otherwise.
const char* agreement(const std::string& a, const std::string& b) {
    if (a == b) return "yes";
    json x = json::parse(a), y = json::parse(b);
    if (x.size() != y.size()) return "NO";
    std::map<std::int64_t, std::multiset<std::string>> in_x, in_y;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i]["ts"] != y[i]["ts"]) return "NO";
        in_x[x[i]["ts"]].insert(x[i].dump());
        in_y[y[i]["ts"]].insert(y[i].dump());
    }
    std::int64_t last = x.back()["ts"];
    for (auto& [ts, hits] : in_x)
        if (ts != last && hits != in_y[ts]) return "NO";
    return "ties";
}

// Single words from about a hundred turns of a million to most turns, and two
// words: both needed, in any order and case, and two whose turns are rare.
const char* const kQueries[] = {"zephyr",         "quasar",           "kestrel",       "signal", "system",
                                "kestrel signal", "System, KESTREL!", "quasar kestrel"};
const std::int64_t kLimits[] = {1, 12, 50};

std::string quoted(const std::string& q) { return "\"" + q + "\""; }

// A pasted paragraph: the first 32 different words of the newest assistant
// turn, each a common word of the store, as many as a search reads.
std::string pasted_paragraph(DbState& db) {
    DbState::Lock lock(db);
    store::Statement stmt(lock.conn(), "SELECT content FROM turns WHERE role = 'assistant' ORDER BY rowid DESC LIMIT 1");
    if (!stmt.step()) return "";
    std::string text = stmt.text(0), word, out;
    std::set<std::string> seen;
    int words = 0;
    for (size_t i = 0; i <= text.size() && words < 32; ++i) {
        char c = i < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) : ' ';
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += c;
            continue;
        }
        if (!word.empty() && seen.insert(word).second) {
            out += (out.empty() ? "" : " ") + word;
            ++words;
        }
        word.clear();
    }
    return out;
}

// Seeds `folder`/vantel.db for a program to start on: the long conversation is
// moved to the top, so it is the one the program opens.
int seed_folder(const fs::path& folder, const Options& o) {
    std::error_code exists;
    if (fs::exists(folder / "vantel.db", exists)) {
        std::fprintf(stderr, "%s already holds a vantel.db\n", folder.c_str());
        return 1;
    }
    std::shared_ptr<DbState> opened = open_store(folder / "vantel.db");
    if (!opened) return 1;
    DbState& db = *opened;
    auto start = Clock::now();
    std::string long_id = seed(db, o);
    {
        DbState::Lock lock(db);
        store::Statement stmt(lock.conn(), "UPDATE conversations SET updated_at = ?1, pinned = 0 WHERE id = ?2");
        stmt.bind(1, epoch_ms_now()).bind(2, std::string_view(long_id));
        stmt.run();
        sqlite3_wal_checkpoint_v2(lock.conn(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    std::fprintf(stderr, "seeded %ld turns in %d conversations in %.1f s\n", o.turns, o.conversations,
                 std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("%s\n", long_id.c_str());
    return 0;
}

}  // namespace

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Searches of a word that a pasted log holds thousands of times a turn, in a
// store of their own: one turn with that many occurrences, and turns of a
// quarter of a megabyte each. Today's figure is the built-in snippet() over
// the same hits; then how long an append sent behind a search waits: behind
// ours, and behind today's form running on a search line. The quick run takes
// smaller turns, as today's figure grows with the square of the occurrences.
int pathological_figures(const fs::path& dir, bool quick) {
    struct Case {
        const char* name;
        int turns;
        long occurrences;
    };
    const Case cases[] = {
        {quick ? "one turn, 2,000 occurrences" : "one turn, 16,000 occurrences", 1, quick ? 2000 : 16000},
        {quick ? "3 turns of 50 kB" : "30 turns of 250 kB", quick ? 3 : 30, quick ? 1850 : 9260},
    };
    const std::string phrase = "lorem ipsum dolor sit amet ";  // 27 bytes
    std::printf(
        "\nfrequent words inside turns (\"ipsum dolor\", ms)   today   ours  same  append behind ours  behind "
        "today's\n");
    int n = 0;
    for (const Case& c : cases) {
        fs::path file = dir / ("frequent-" + std::to_string(n++) + ".db");
        std::shared_ptr<DbState> opened = open_store(file);
        if (!opened) return 1;
        DbState& db = *opened;
        std::string id = create_conversation(db, "Pasted log");
        std::string text;
        for (long i = 0; i < c.occurrences; ++i) text += phrase;
        auto append = [&](const std::string& content) {
            Args args;
            args.set("conversationId", id);
            args.set("role", std::string("user"));
            args.set("content", content);
            args.set("reasoning", std::monostate{});
            args.set("metaJson", std::monostate{});
            return must(store::db_append_turn(db, args), "append");
        };
        for (int t = 0; t < c.turns; ++t) append(text);

        auto start = Clock::now();
        std::string today = must(naive_search(db, "ipsum dolor", 50), "today").value;
        double today_ms = ms_since(start);
        Args args;
        args.set("query", std::string("ipsum dolor"));
        args.set("limit", std::int64_t{50});
        start = Clock::now();
        std::string ours = must(store::db_search(db, args), "db_search").value;
        double ours_ms = ms_since(start);

        // The search on its own line, and an append sent right behind it.
        std::promise<Reply> searched;
        args.set("caller", std::string("bench"));
        store::db_search_beside(db, args, [&](Reply r) { searched.set_value(std::move(r)); });
        start = Clock::now();
        append("a short turn sent while the search runs");
        double append_ms = ms_since(start);
        must(searched.get_future().get(), "db_search beside");

        // Today's form on a search line, which takes as long as today's
        // figure, and an append behind it.
        std::promise<Reply> slow;
        std::promise<void> started;
        std::string expression = store::match_expression("ipsum dolor");
        db.searches().post(
            "today",
            [&](sqlite3* conn, const std::string& error) {
                if (!conn) return Reply::failure(error);
                try {
                    store::Statement stmt(conn, kNaiveSql);
                    stmt.bind(1, expression).bind(2, std::int64_t{50});
                    started.set_value();
                    while (stmt.step()) {
                    }
                    return Reply::null();
                } catch (const std::exception& e) {
                    return Reply::failure(e.what());
                }
            },
            [&](Reply r) { slow.set_value(std::move(r)); });
        started.get_future().wait();
        start = Clock::now();
        append("a short turn sent while today's search runs");
        double behind_today_ms = ms_since(start);
        must(slow.get_future().get(), "today's form beside");
        std::printf("  %-44s %8.1f %6.1f  %-4s  %17.1f  %14.1f\n", c.name, today_ms, ours_ms, agreement(ours, today),
                    append_ms, behind_today_ms);
    }
    return 0;
}

// A search on a line of its own, answered there; the caller waits for it.
Reply search_beside(DbState& db, const std::string& query, const char* caller, std::int64_t limit = 50) {
    Args args;
    args.set("query", query);
    args.set("limit", limit);
    args.set("caller", std::string(caller));
    std::promise<Reply> answered;
    store::db_search_beside(db, args, [&](Reply r) { answered.set_value(std::move(r)); });
    return answered.get_future().get();
}

// Queries of many words against one long turn that holds them often: words
// repeated, as a pasted paragraph repeats its short words, and different
// words. The reference is the plain ordered query with the snippet over the
// whole query as written, run once; ours is the search the command runs,
// beside the store. Then how long an append sent behind ours waits, and when
// a second search of the same caller sent behind it answers. Last, a search
// stopped by a newer one while it makes the snippet of a long turn: when the
// newer one answers, against the older one's own time.
int many_terms_figures(const fs::path& dir, bool quick) {
    std::shared_ptr<DbState> opened = open_store(dir / "many-terms.db");
    if (!opened) return 1;
    DbState& db = *opened;
    std::string id = create_conversation(db, "Pasted");
    auto append = [&](const std::string& content) {
        Args args;
        args.set("conversationId", id);
        args.set("role", std::string("user"));
        args.set("content", content);
        args.set("reasoning", std::monostate{});
        args.set("metaJson", std::monostate{});
        return must(store::db_append_turn(db, args), "append");
    };
    const long occurrences = quick ? 300 : 16000;
    const std::string phrase = "lorem ipsum dolor sit amet ";  // 27 bytes
    std::string lorem;
    for (long i = 0; i < occurrences; ++i) lorem += phrase;
    append(lorem);
    std::string paragraph;
    for (int i = 0; i < 200; ++i) paragraph += (i ? " w" : "w") + std::to_string(i);
    std::string often;
    while (often.size() < lorem.size()) often += paragraph + ". ";
    append(often);
    auto repeated = [&](int words) {
        std::string out;
        for (int i = 0; i < words; ++i) out += (i ? " " : "") + std::string(i % 5 == 0   ? "lorem"
                                                                        : i % 5 == 1 ? "ipsum"
                                                                        : i % 5 == 2 ? "dolor"
                                                                        : i % 5 == 3 ? "sit"
                                                                                     : "amet");
        return out;
    };
    struct Case {
        std::string name, query;
    };
    // The quick run keeps one case of each kind: the reference grows with the
    // square of the words repeated.
    std::vector<Case> cases;
    if (!quick) cases.push_back({"10 words repeated", repeated(10)});
    cases.push_back({"100 words repeated", repeated(100)});
    if (!quick) cases.push_back({"200 words repeated", repeated(200)});
    cases.push_back({"200 different words", paragraph});
    std::printf("\nmany words against one turn of %.0f kB (ms)   plain, as written   ours  append behind  second "
                "search behind\n",
                lorem.size() / 1000.0);
    for (const Case& c : cases) {
        auto start = Clock::now();
        must(store::search_plain(db, c.query, 50), "plain");
        double plain_ms = ms_since(start);
        Figures f = measure(quick ? 3 : 9, [&] { must(search_beside(db, c.query, "bench"), "ours"); });
        // Ours, with an append and a second search of the same caller behind it.
        Args args;
        args.set("query", c.query);
        args.set("limit", std::int64_t{50});
        args.set("caller", std::string("bench"));
        std::promise<Reply> first, second;
        start = Clock::now();
        store::db_search_beside(db, args, [&](Reply r) { first.set_value(std::move(r)); });
        append("a short turn sent while the search runs");
        double append_ms = ms_since(start);
        store::db_search_beside(db, args, [&](Reply r) { second.set_value(std::move(r)); });
        first.get_future().wait();
        must(second.get_future().get(), "second search");
        double second_ms = ms_since(start);
        std::printf("  %-44s %16.1f %6.1f %14.1f %22.1f\n", c.name.c_str(), plain_ms, f.median, append_ms, second_ms);
    }

    // A turn long enough that its snippet alone takes a while.
    std::string longest;
    while (longest.size() < (quick ? 500u : 32000u) * 1000) longest += phrase;
    append(longest + " needle");
    auto start = Clock::now();
    must(search_beside(db, "lorem needle", "alone"), "alone");
    double alone_ms = ms_since(start);
    std::promise<Reply> older, newer;
    Args args;
    args.set("query", std::string("lorem needle"));
    args.set("limit", std::int64_t{50});
    args.set("caller", std::string("typing"));
    start = Clock::now();
    store::db_search_beside(db, args, [&](Reply r) { older.set_value(std::move(r)); });
    // The older one is well into its snippet by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(alone_ms / 3)));
    auto sent = Clock::now();
    args.set("query", std::string("w7"));
    store::db_search_beside(db, args, [&](Reply r) { newer.set_value(std::move(r)); });
    Reply stopped = older.get_future().get();
    must(newer.get_future().get(), "newer");
    double newer_ms = ms_since(sent);
    std::printf("a search of a %.1f MB turn (%.1f ms alone), superseded a third of the way: %s, the newer one "
                "answered %.1f ms after it was sent\n",
                longest.size() / 1e6, alone_ms, stopped.ok ? "it finished first" : "it stopped", newer_ms);
    return 0;
}

int main(int argc, char** argv) {
    Options o;
    bool keep = false;
    bool frequent_only = false;
    fs::path kept;
    const char* seed_only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick")) {
            o.turns = 10000;
            o.conversations = 100;
            o.long_conversation = 2000;
            o.rounds = 5;
            o.appends = 100;
            o.quick = true;
        } else if (!std::strcmp(argv[i], "--frequent")) {
            frequent_only = true;
        } else if (!std::strcmp(argv[i], "--keep")) {
            keep = true;
        } else if (!std::strcmp(argv[i], "--million")) {
            o.turns = 1000000;
        } else if (!std::strcmp(argv[i], "--turns") && i + 1 < argc) {
            o.turns = std::atol(argv[++i]);
        } else if (!std::strcmp(argv[i], "--store") && i + 1 < argc) {
            kept = argv[++i];
        } else if (!std::strcmp(argv[i], "--conversations") && i + 1 < argc) {
            o.conversations = std::max(2, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--long") && i + 1 < argc) {
            o.long_conversation = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--seed-only") && i + 1 < argc) {
            seed_only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--quick] [--frequent] [--million] [--turns N] [--keep] [--store DIR]\n"
                         "       %s --seed-only DIR [--million] [--turns N] [--conversations N] [--long N]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    o.turns = std::max<long>(o.turns, o.long_conversation + o.conversations);
    if (seed_only) return seed_folder(seed_only, o);
    if (frequent_only) {
        std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 1;
        int failed = pathological_figures(pattern, o.quick);
        if (!failed) failed = many_terms_figures(pattern, o.quick);
        std::error_code ignored;
        fs::remove_all(pattern, ignored);
        return failed;
    }

    fs::path dir = kept;
    if (dir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "store-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return 1;
        dir = pattern;
    }
    // Where the harness finds it, with the data folder under dir/data.
    fs::path data_home = dir / "data";
    fs::path file = data_home / kIdentifier / "vantel.db";
    if (!kept.empty() && !fs::exists(file)) {
        std::fprintf(stderr, "no kept store at %s\n", file.c_str());
        return 1;
    }
    std::shared_ptr<DbState> opened = open_store(file);
    if (!opened) return 1;
    DbState& db = *opened;

    std::string long_id;
    if (kept.empty()) {
        auto seed_start = Clock::now();
        long_id = seed(db, o);
        double seed_s = std::chrono::duration<double>(Clock::now() - seed_start).count();
        std::printf("store: %ld turns in %d conversations (seeded in %.1f s)\n", o.turns, o.conversations, seed_s);
    } else {
        o.turns = static_cast<long>(scalar(db, "SELECT COUNT(*) FROM turns"));
        o.conversations = static_cast<int>(scalar(db, "SELECT COUNT(*) FROM conversations"));
        DbState::Lock lock(db);
        store::Statement first(lock.conn(), "SELECT id FROM conversations ORDER BY rowid LIMIT 1");
        if (first.step()) long_id = first.text(0);
        std::printf("store: %ld turns in %d conversations (kept in %s)\n", o.turns, o.conversations, dir.c_str());
    }

    double bounds_ms;
    {
        // What the store's reader does on its own thread after opening.
        auto start = Clock::now();
        store::build_search_bounds(db);
        bounds_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("search bounds read in %.1f ms\n", bounds_ms);
    }

    std::printf(
        "\ndb_search (ms)              limit   matches   median      p95  beside median  plain median  naive median  "
        "plain/ours  same\n");
    std::vector<std::pair<std::string, std::string>> answers;  // (query and limit, answer) for the harness
    std::vector<double> plain_medians;                         // the reference, for the harness
    // Each query with the name it is printed by.
    std::vector<std::pair<std::string, std::string>> queries;
    for (const char* q : kQueries) queries.emplace_back(quoted(q), q);
    if (std::string pasted = pasted_paragraph(db); !pasted.empty()) queries.emplace_back("pasted, 32 words", pasted);
    for (const auto& [name, q] : queries) {
        long matches = count_matches(db, q);
        for (std::int64_t limit : kLimits) {
            Args args;
            args.set("query", std::string(q));
            args.set("limit", limit);
            std::string ours, plain, naive;
            Figures f = measure(o.rounds, [&] { ours = must(store::db_search(db, args), "db_search").value; });
            // The command's own road, on a search line with its connection
            // (the full run only: the harness below measures it in CI).
            std::string beside = ours;
            char beside_text[32] = "-";
            if (!o.quick) {
                Figures b = measure(o.rounds, [&] { beside = must(search_beside(db, q, "", limit), "beside").value; });
                std::snprintf(beside_text, sizeof beside_text, "%.2f", b.median);
            }
            Figures p = measure(o.rounds, [&] { plain = must(store::search_plain(db, q, limit), "plain").value; });
            char naive_text[32] = "-";
            const char* same = agreement(ours, plain);
            if (const char* also = agreement(beside, ours); std::strcmp(also, "yes") != 0) same = also;
            if (limit == 50) {
                Figures n = measure(std::max(3, o.rounds / 3),
                                    [&] { naive = must(naive_search(db, q, limit), "naive").value; });
                std::snprintf(naive_text, sizeof naive_text, "%.2f", n.median);
                // The worse of the two.
                if (const char* also = agreement(plain, naive); std::strcmp(same, "NO") != 0 && std::strcmp(also, "yes") != 0)
                    same = also;
            }
            std::printf("  %-26s %5lld %9ld %8.2f %8.2f  %13s  %12.2f  %12s  %9.1fx   %s\n", name.c_str(),
                        static_cast<long long>(limit), matches, f.median, f.p95, beside_text, p.median, naive_text,
                        p.median / f.median, same);
            answers.emplace_back(q + '\n' + std::to_string(limit), ours);
            plain_medians.push_back(p.median);
        }
    }

    if (fs::path program = bridge_program(argv[0]); !fs::exists(program)) {
        std::printf("\ndb_search through the harness: skipped (no %s)\n", program.c_str());
    } else {
        Bridge bridge;
        if (!bridge.start(program, data_home)) return 1;
        bridge.call("db_list_conversations", json{{"includeArchived", false}});
        // The harness reads its own search bounds after opening the store; the
        // searches below are the warm ones after that.
        auto wait = std::chrono::milliseconds(500 + static_cast<long>(3 * bounds_ms));
        std::this_thread::sleep_for(wait);
        std::printf("\ndb_search through the harness, warm (ms; after %.1f s for its bounds)\n",
                    std::chrono::duration<double>(wait).count());
        std::printf("                             limit    median      p95  plain median (in process)  same\n");
        size_t k = 0;
        for (const auto& [name, q] : queries) {
            for (std::int64_t limit : kLimits) {
                std::string got;
                Figures f = measure(o.rounds, [&] {
                    got = bridge.call("db_search", json{{"query", q}, {"limit", limit}});
                });
                std::printf("  %-26s %5lld %9.2f %8.2f  %24.2f  %s\n", name.c_str(), static_cast<long long>(limit),
                            f.median, f.p95, plain_medians[k], agreement(got, answers[k].second));
                ++k;
            }
        }
    }

    {
        Args args;
        args.set("includeArchived", std::monostate{});
        std::size_t size = 0;
        Figures f = measure(o.rounds, [&] { size = must(store::db_list_conversations(db, args), "list").value.size(); });
        std::printf("\ndb_list_conversations, %d conversations: median %.2f ms, p95 %.2f ms (%zu bytes)\n",
                    o.conversations, f.median, f.p95, size);
    }
    if (!long_id.empty()) {
        Args args;
        args.set("conversationId", long_id);
        std::size_t size = 0;
        Figures f = measure(o.rounds, [&] { size = must(store::db_get_turns(db, args), "get_turns").value.size(); });
        std::printf("db_get_turns, the longest conversation: median %.2f ms, p95 %.2f ms (%zu bytes)\n", f.median,
                    f.p95, size);
    }
    if (!kept.empty()) {
        std::printf("db_append_turn: skipped on a kept store, which stays as seeded\n");
    } else {
        TextMaker maker(11);
        std::vector<std::string> texts;
        for (int i = 0; i < o.appends; ++i) texts.push_back(maker.turn_text(i % 2 == 1));
        auto start = Clock::now();
        for (int i = 0; i < o.appends; ++i) {
            Args args;
            args.set("conversationId", long_id);
            args.set("role", std::string(i % 2 ? "assistant" : "user"));
            args.set("content", texts[i]);
            args.set("reasoning", std::monostate{});
            args.set("metaJson", std::monostate{});
            must(store::db_append_turn(db, args), "append");
        }
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("db_append_turn: %d appends in %.2f s, %.0f per second\n", o.appends, s, o.appends / s);
    }

    if (int failed = pathological_figures(dir, o.quick)) return failed;
    if (int failed = many_terms_figures(dir, o.quick)) return failed;

    if (keep && kept.empty()) {
        std::printf("\nstore kept in %s (measure it again with --store %s)\n", dir.c_str(), dir.c_str());
    } else if (kept.empty()) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    return 0;
}
