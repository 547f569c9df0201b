#include "harness/headless.hpp"

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/command_table.hpp"
#include "app/core.hpp"
#include "app/startup.hpp"
#include "base/home.hpp"
#include "base/json_read.hpp"

namespace vantel {

namespace {

// Answers and events leave through one ordered writer, a line each, flushed.
class LineWriter {
public:
    explicit LineWriter(std::FILE* out) : m_out(out) {}

    void line(const std::string& text) {
        // One write per line: a long line and its newline written apart would
        // cost the reader a second wake-up.
        std::string out;
        out.reserve(text.size() + 1);
        out.append(text).push_back('\n');
        std::lock_guard lock(m_mutex);
        std::fwrite(out.data(), 1, out.size(), m_out);
        std::fflush(m_out);
    }

private:
    std::mutex m_mutex;
    std::FILE* m_out;
};

class HeadlessShell final : public ShellHandle {
public:
    explicit HeadlessShell(LineWriter& writer) : m_writer(writer) {}

    void emit(std::string_view event, std::string payload_json, std::function<void()> on_settled) override {
        m_writer.line("{\"event\":" + to_text(json(std::string(event))) + ",\"payload\":" + payload_json + "}");
        if (on_settled) on_settled();
    }

    PathOrError app_data_dir() override {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && *xdg) return app_folder_under(xdg, "user data");
        return app_folder_under((home_folder() / ".local" / "share").c_str(), "user data");
    }

    bool window_exists(const std::string&) override { return false; }
    std::optional<std::string> close_window(const std::string&) override { return kNoWindows; }
    std::optional<std::string> create_page_window(const PageWindowSpec&) override { return kNoWindows; }
    std::optional<std::string> open_with_system(const std::string&) override { return kNoWindows; }
    StateRegistry& states() override { return m_states; }

    static constexpr const char* kNoWindows = "the headless harness has no windows";

    // Every window operation, whatever its name, answers that there are none,
    // behind the file operations called before it.
    static CommandRows window_operations() {
        RawHandler none = [](CommandEnv&, const json&) { return Reply::failure(kNoWindows); };
        return {{"shell.window.", {}, Lane::Files, std::move(none), Callers::MainWindow, true}};
    }

private:
    LineWriter& m_writer;
    StateRegistry m_states;
};

std::string answer_line(const json& id, const Reply& reply) {
    if (reply.ok) return "{\"id\":" + to_text(id) + ",\"ok\":" + reply.value + "}";
    return "{\"id\":" + to_text(id) + ",\"err\":" + to_text(json(reply.value)) + "}";
}

// Reads a request nested too deeply to be read whole only as far as its
// nesting allows, for the integer `id` of the outer object: a request that
// names its id before its deep part gets its refusal under that id.
class IdReader : public nlohmann::json_sax<json> {
public:
    static json id_of(std::string_view text) {
        IdReader reader;
        std::string mended = replace_lone_surrogate_escapes(text);
        json::sax_parse(mended, &reader, json::input_format_t::json, false);
        return reader.m_id;
    }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t value) override { return integer(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return integer(json(value)); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        m_at_id = m_depth == 1 && name == "id";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool scalar() {
        m_at_id = false;
        return true;
    }
    bool integer(json value) {
        if (m_at_id) m_id = std::move(value);
        m_at_id = false;
        return true;
    }
    bool open(bool object) {
        // The outer value must be an object for an id to mean anything.
        if (m_depth == 0 && !object) return false;
        m_at_id = false;
        return ++m_depth <= kMaxJsonDepth;
    }
    bool close() {
        --m_depth;
        return true;
    }

    int m_depth = 0;
    bool m_at_id = false;
    json m_id;
};

}  // namespace

std::string description_text() { return describe_program().dump(2) + "\n"; }

int run_harness(std::istream& in, std::FILE* out, CommandRows extra) {
    LineWriter writer(out);
    HeadlessShell shell(writer);
    Core core(shell, HeadlessShell::window_operations(), std::move(extra));
    if (std::string fatal = core.set_up(); !fatal.empty()) {
        std::fprintf(stderr, "%s\n", fatal.c_str());
        return 1;
    }

    std::string text;
    while (std::getline(in, text)) {
        if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
        // A request nested past what the readers allow is refused before it
        // is read: copying it would recurse once per level.
        std::string read_error;
        json request = parse_call_text(text, read_error);
        if (!nesting_within_limit(text)) {
            writer.line(answer_line(IdReader::id_of(text), Reply::failure("bad request: " + read_error)));
            continue;
        }
        if (request.is_object() && request.size() == 1 && request.contains("sleep_ms") &&
            request["sleep_ms"].is_number_unsigned()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(request["sleep_ms"].get<std::uint64_t>()));
            continue;
        }
        if (!request.is_object()) {
            writer.line(answer_line(nullptr, Reply::failure("bad request: not a JSON object")));
            continue;
        }
        auto id = request.find("id");
        auto cmd = request.find("cmd");
        if (id == request.end() || !id->is_number_integer()) {
            writer.line(answer_line(nullptr, Reply::failure("bad request: `id` must be an integer")));
            continue;
        }
        if (cmd == request.end() && request.value("describe", json()) == json(true)) {
            writer.line(answer_line(*id, Reply::success(describe_program())));
            continue;
        }
        if (cmd == request.end() || !cmd->is_string()) {
            writer.line(answer_line(nullptr, Reply::failure("bad request: `cmd` must be a string")));
            continue;
        }
        json request_id = *id;
        json args = request.contains("args") ? request["args"] : json::object();
        core.call(cmd->get<std::string>(), args, Caller::MainWindow,
                  [&writer, request_id](Reply reply) { writer.line(answer_line(request_id, reply)); });
    }
    // A terminal session still running ends with the input; its end events
    // are part of the output. Its threads hold the runtime until those are
    // out, so the kill is queued (behind every terminal command already
    // called) before the wait.
    core.call("pty_kill", json::object(), Caller::MainWindow, [](Reply) {});
    core.runtime().wait_idle();
    return 0;
}

}  // namespace vantel
