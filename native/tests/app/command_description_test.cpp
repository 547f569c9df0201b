// The description of the rows and the seam that the page's tests check its
// calls against, and the typed contract the page compiles against: read from
// the declarations, answered by the harness, and kept current in the page's
// folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/command_table.hpp"
#include "app/window_ops.hpp"
#include "base/commands.hpp"
#include "support/temp_dir.hpp"

namespace vantel {
namespace {

namespace fs = std::filesystem;

// The page's checked-in copies live in web/src beside the native folder. The path is built from
// VANTEL_SOURCE_DIR, so the tests find the copies wherever the build runs.
const fs::path kPageFolder = fs::path(VANTEL_SOURCE_DIR) / ".." / "web" / "src";

// What the harness prints for `arguments`, with its exit status.
std::pair<int, std::string> harness_output(const testing::TempDir& dir, const std::string& arguments,
                                           const std::string& input = "") {
    // The input is written to a file and redirected in, so the harness reads it on standard input.
    // The flag runs pass the default empty text, which makes an empty file.
    auto in = dir.write("in.jsonl", input);
    // HOME and XDG_DATA_HOME point into the temporary folder, so the harness keeps its files
    // there. Single quotes keep each path as one word. `arguments` is pasted in unquoted, so one
    // string may carry several words.
    std::string command = "env HOME='" + (dir / "home").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                          "' " VANTEL_BRIDGE_BIN " " + arguments + " < '" + in.string() + "' > '" +
                          (dir / "out").string() + "'";
    // std::system returns a wait status, and WEXITSTATUS takes the exit code out of it. The output
    // file is read only after the process has ended, so it holds everything the harness printed.
    int status = std::system(command.c_str());
    return {WEXITSTATUS(status), testing::read_file(dir / "out")};
}

// The rows are pushed out of name order, while the expected list runs a_async, m_apps, m_caller,
// m_terminal, shell.family., z_every_kind. describe_rows must therefore sort its rows by name, not
// keep their declared order.
TEST(CommandDescription, TheRowsAreDescribedAsTheyAreDeclared) {
    // There is one handler of each kind. The expected text shows SyncHandler and RawHandler both
    // as "sync" and AsyncHandler as "async".
    Handler sync = SyncHandler([](CommandEnv&, const Args&) { return Reply::null(); });
    Handler async = AsyncHandler([](CommandEnv, Args, Answer answer) { answer(Reply::null()); });
    Handler raw = RawHandler([](CommandEnv&, const json&) { return Reply::null(); });
    CommandRows rows;
    // This row fills every field in order: name, arguments of all seven kinds, lane, handler,
    // callers, family flag and answer type. Type::record("Item").or_null() is described as "Item |
    // null".
    rows.push_back({"z_every_kind",
                    {{"text", ArgKind::Text},
                     {"optText", ArgKind::OptText},
                     {"bool", ArgKind::Bool},
                     {"optBool", ArgKind::OptBool},
                     {"u16", ArgKind::U16},
                     {"optI64", ArgKind::OptI64},
                     {"messages", ArgKind::Messages}},
                    Lane::Store,
                    sync,
                    Callers::AnyPage,
                    false,
                    Type::record("Item").or_null()});
    // A row given only name, arguments, lane and handler takes the defaults, which the expected
    // text shows as callers "any page", family false and answers "null".
    rows.push_back({"a_async", {}, Lane::None, async});
    // answering sets the answer type after construction, and a list of text is described as
    // "string[]". The name ends in a dot and the family flag is true.
    rows.push_back(CommandRow{"shell.family.", {{"path", ArgKind::Text}}, Lane::Files, raw, Callers::MainWindow, true}
                       .answering(Type::list(Type::text())));
    // The Caller, Terminal and Apps lanes each get a row, so every lane's described name is
    // checked once.
    rows.push_back({"m_caller", {}, Lane::Caller, sync});
    rows.push_back({"m_terminal", {}, Lane::Terminal, sync});
    rows.push_back({"m_apps", {}, Lane::Apps, sync});
    // ordered_json keeps member order, so the comparison holds both the key order inside each row
    // and the order of the rows.
    ordered_json expected = ordered_json::parse(R"({"commands": [
        {"name": "a_async", "args": [], "lane": "none", "runs": "async", "callers": "any page", "family": false, "answers": "null"},
        {"name": "m_apps", "args": [], "lane": "apps", "runs": "sync", "callers": "any page", "family": false, "answers": "null"},
        {"name": "m_caller", "args": [], "lane": "caller", "runs": "sync", "callers": "any page", "family": false, "answers": "null"},
        {"name": "m_terminal", "args": [], "lane": "terminal", "runs": "sync", "callers": "any page", "family": false, "answers": "null"},
        {"name": "shell.family.", "args": [{"key": "path", "type": "string", "optional": false}],
         "lane": "files", "runs": "sync", "callers": "main window", "family": true, "answers": "string[]"},
        {"name": "z_every_kind", "args": [
            {"key": "text", "type": "string", "optional": false},
            {"key": "optText", "type": "string", "optional": true},
            {"key": "bool", "type": "boolean", "optional": false},
            {"key": "optBool", "type": "boolean", "optional": true},
            {"key": "u16", "type": "u16", "optional": false},
            {"key": "optI64", "type": "i64", "optional": true},
            {"key": "messages", "type": "messages", "optional": false}],
         "lane": "store", "runs": "sync", "callers": "any page", "family": false, "answers": "Item | null"}
    ]})");
    // On failure the whole description is printed indented, so the mismatch can be read directly.
    EXPECT_EQ(describe_rows(rows), expected) << describe_rows(rows).dump(2);
}

// Whether an argument may be left out is what the converter does with its
// absence, for every kind.
TEST(CommandDescription, OptionalMeansTheConverterTakesAnAbsentArgument) {
    // Each of the seven kinds is tried alone, in a row with one argument.
    for (ArgKind kind : {ArgKind::Text, ArgKind::OptText, ArgKind::Bool, ArgKind::OptBool, ArgKind::U16,
                         ArgKind::OptI64, ArgKind::Messages}) {
        CommandRow row{"c", {{"k", kind}}, Lane::None, SyncHandler{}};
        // extract_args yields Args on success, and any other alternative counts as a refusal. An
        // empty object and an explicit null must each be taken exactly when arg_optional says so.
        // This keeps the description's "optional" flag and the converter from drifting apart.
        bool absent_taken = std::holds_alternative<Args>(extract_args(row, json::object()));
        bool null_taken = std::holds_alternative<Args>(extract_args(row, json{{"k", nullptr}}));
        // The kind is printed as an integer, so a failure names the kind that disagrees.
        EXPECT_EQ(arg_optional(kind), absent_taken) << static_cast<int>(kind);
        EXPECT_EQ(arg_optional(kind), null_taken) << static_cast<int>(kind);
    }
}

TEST(CommandDescription, TheProgramsRowsAreAllDescribedOnce) {
    ordered_json description = describe_program();
    std::set<std::string> names;
    for (const auto& row : description.at("commands")) {
        // insert's second member is false for a name already seen, so a duplicate row fails and
        // prints that row.
        EXPECT_TRUE(names.insert(row.at("name").get<std::string>()).second) << row.dump();
    }
    // The window operations come from their one declaration, as the window
    // shell serves them.
    for (const auto& row : window_operations([](WindowOp) {})) EXPECT_EQ(names.count(std::string(row.name)), 1u);
    // The sample covers the store, the terminal, the file operations and chat. A group dropped
    // whole is caught even when every name left is unique.
    for (const char* name : {"db_append_turn", "pty_ack", "shell.fs.write_text_file", "ostrel_chat", "chat"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(CommandDescription, TheHarnessAnswersItOnALineAndWithAFlag) {
    testing::TempDir dir;
    // The flag form must exit with 0 and print the same description the process builds in memory.
    auto [flag_status, printed] = harness_output(dir, "--describe");
    ASSERT_EQ(flag_status, 0);
    EXPECT_EQ(ordered_json::parse(printed), describe_program());

    // The line form reads a JSON request on standard input. The answer echoes the request's id and
    // carries the description under "ok".
    auto [status, lines] = harness_output(dir, "", "{\"id\":4,\"describe\":true}\n");
    ASSERT_EQ(status, 0);
    ordered_json answer = ordered_json::parse(lines);
    EXPECT_EQ(answer.at("id"), 4);
    EXPECT_EQ(answer.at("ok"), describe_program());
}

TEST(CommandDescription, ThePagesCopiesAreCurrent) {
    testing::TempDir dir;
    // contract.json must equal what --describe prints, and contract.ts what --contract prints.
    // They are compared as whole texts, so even a whitespace change fails.
    for (auto [flag, file] : {std::pair{"--describe", "contract.json"}, std::pair{"--contract", "contract.ts"}}) {
        auto [status, printed] = harness_output(dir, flag);
        ASSERT_EQ(status, 0) << flag;
        // The copies are compared with == inside EXPECT_TRUE, so a failure prints the message
        // telling how to write the copy again rather than both whole files.
        EXPECT_TRUE(testing::read_file(kPageFolder / file) == printed)
            << "web/src/" << file << " is not what vantel-bridge " << flag
            << " prints of the program's declarations; write it again with scripts/describe-bridge.sh and commit it";
    }
    // The harness's --contract text must also equal program_contract() in this process.
    EXPECT_EQ(harness_output(dir, "--contract").second, program_contract());
}

}  // namespace
}  // namespace vantel
