// The page's file-system scope, the file operations and the opener rule.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/fake_shell.hpp"
#include "app/shell_ops.hpp"
#include "base/runtime.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace vantel {
namespace {

class ShellOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The home holds an allowed Projects tree and folders outside it. escape links out to
        // Documents, alias stays inside, loop names itself, up is a relative link that climbs out,
        // dangling names a missing file outside, and notes-link is a relative link to a file
        // inside.
        home.write("Projects/app/main.cpp", "int main() {}\n");
        home.write("Projects/app/notes.md", "notes\n");
        home.write("Documents/secret.txt", "secret\n");
        home.write("ProjectsX/other.txt", "x\n");
        // The folder that holds this file is inside the scope, but the file itself is not, as the
        // resolution cases below expect.
        home.write("Library/Application Support/Draxe Console/console-settings.json", "{\"token\":\"t\"}");
        fs::create_symlink(home / "Documents", home / "Projects/escape");
        fs::create_symlink(home / "Projects/app", home / "Projects/alias");
        fs::create_symlink(home / "Projects/loop", home / "Projects/loop");
        fs::create_symlink("../Documents", home / "Projects/up");
        fs::create_symlink(home / "Documents/planted.txt", home / "Projects/dangling");
        fs::create_symlink("app/notes.md", home / "Projects/notes-link.md");
    }

    // Runs an operation's handler as the dispatcher runs it.
    Reply op(const std::string& name, const json& args) {
        // find_row returns null for a name that has no row. The test then records a failure and
        // returns a failure reply instead of dereferencing it.
        const CommandRow* row = find_row(operations, name);
        EXPECT_NE(row, nullptr) << name;
        if (!row) return Reply::failure("not served");
        // An environment is built for each call from the fixture's shell and runtime.
        CommandEnv env{shell, runtime};
        // std::get throws if the row holds an asynchronous handler; the selection read therefore
        // goes through the read lambda in its own test.
        return std::get<RawHandler>(row->handler)(env, args);
    }

    testing::TempDir home;
    // Members are built in the order they are declared, so home exists before scope takes its path
    // and scope exists before the operations are built from it.
    FileScope scope{home.path()};
    CommandRows operations = shell_operations(scope);
    testing::FakeShell shell;
    Runtime runtime{1};
};

TEST_F(ShellOpsTest, ScopeResolvesBeforeItDecides) {
    struct Case {
        const char* path;
        bool allowed;
    };
    // Links are followed before deciding: alias stays inside, while escape and up lead out. A
    // shared text prefix is not enough, so ProjectsX is refused. A path below an allowed folder
    // that does not exist yet is allowed, so a write can create it.
    const Case cases[] = {
        {"Projects", true},
        {"Projects/app/main.cpp", true},
        {"Projects/app/../app/notes.md", true},
        {"Projects/alias/main.cpp", true},
        {"Projects/new/deeper/file.txt", true},
        {"", false},
        {"Documents/secret.txt", false},
        {"Projects/../Documents/secret.txt", false},
        {"Projects/escape/secret.txt", false},
        {"Projects/escape", false},
        {"ProjectsX/other.txt", false},
        {"Projects/../ProjectsX", false},
        {"Library/Application Support/Draxe Console", true},
        {"Library/Application Support/Draxe Console/console-settings.json", false},
        {"Library/Application Support", false},
        {"/etc/passwd", false},
        {"Projects/notes-link.md", true},
        {"Projects/up/secret.txt", false},
        {"Projects/dangling", false},
        // Text that steps back over what the system will follow or refuse.
        {"Projects/missing/../escape/secret.txt", false},
        {"Projects/missing/../app/notes.md", false},
        {"Projects/missing/deeper/../../escape", false},
        {"Projects/app/main.cpp/../../escape/secret.txt", false},
        {"Projects/loop", false},
        {"Projects/loop/../escape/secret.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.resolve(c.path).has_value(), c.allowed) << c.path;
    // An absolute path inside the home is accepted as well as a path relative to it.
    EXPECT_TRUE(scope.resolve((home.path() / "Projects/app").string()).has_value());
    // A 300-byte name is longer than the 255-byte name limit of common Linux file systems, so the
    // system refuses it. Stepping back over it with ".." must be refused as well.
    const std::string too_long = "Projects/" + std::string(300, 'a');
    EXPECT_FALSE(scope.resolve(too_long + "/../escape/secret.txt").has_value());
    EXPECT_FALSE(scope.resolve(too_long).has_value());
    // The resolved path is the file itself, not the link that names it.
    EXPECT_EQ(scope.resolve("Projects/notes-link.md"), fs::canonical(home / "Projects/app/notes.md"));
}

// Every file operation refuses the paths that only text resolution would let in,
// and nothing is planted outside.
TEST_F(ShellOpsTest, NoOperationLeavesTheScope) {
    // Each base ends in escape after a step back that only text resolution would accept: over a
    // missing folder, over a looping link, or over a name that is too long.
    const std::string too_long = "Projects/" + std::string(300, 'a') + "/../escape/";
    for (const std::string& base : {std::string("Projects/missing/../escape/"), std::string("Projects/loop/../escape/"),
                                    too_long}) {
        for (const char* name : {"shell.fs.read_text_file", "shell.fs.stat", "shell.fs.exists"}) {
            Reply reply = op(name, {{"path", base + "secret.txt"}});
            // The refusal repeats the path as it was sent, not the resolved one.
            EXPECT_EQ(reply.value, "not allowed: " + base + "secret.txt") << name;
        }
        EXPECT_FALSE(op("shell.fs.read_dir", {{"path", base}}).ok) << base;
        Reply write = op("shell.fs.write_text_file", {{"path", base + "planted.txt"}, {"contents", "x"}});
        EXPECT_EQ(write.value, "not allowed: " + base + "planted.txt");
    }
    // Writing through a link that points at a missing file outside the scope is refused, and the
    // check after it confirms that no file appeared at the link's target.
    EXPECT_FALSE(op("shell.fs.write_text_file", {{"path", "Projects/dangling"}, {"contents", "x"}}).ok);
    EXPECT_FALSE(fs::exists(home / "Documents/planted.txt"));
    EXPECT_EQ(testing::read_file(home / "Documents/secret.txt"), "secret\n");
}

TEST_F(ShellOpsTest, RefusalsNameThePath) {
    for (const char* name : {"shell.fs.read_text_file", "shell.fs.stat", "shell.fs.exists", "shell.fs.read_dir"}) {
        Reply reply = op(name, {{"path", "Documents/secret.txt"}});
        EXPECT_FALSE(reply.ok) << name;
        EXPECT_EQ(reply.value, "not allowed: Documents/secret.txt");
    }
    Reply write = op("shell.fs.write_text_file", {{"path", "Projects/escape/new.txt"}, {"contents", "x"}});
    EXPECT_EQ(write.value, "not allowed: Projects/escape/new.txt");
    // The refused write created nothing at the place the escape link points to.
    EXPECT_FALSE(fs::exists(home / "Documents/new.txt"));
}

TEST_F(ShellOpsTest, ReadsListsAndStats) {
    // A read answers with a JSON string, so the reply's value is parsed before it is compared.
    EXPECT_EQ(json::parse(op("shell.fs.read_text_file", {{"path", "Projects/app/notes.md"}}).value), "notes\n");
    json listing = json::parse(op("shell.fs.read_dir", {{"path", "Projects/app"}}).value);
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing[0], (json{{"name", "main.cpp"}, {"isDirectory", false}, {"isFile", true}}));
    json stat = json::parse(op("shell.fs.stat", {{"path", "Projects/app"}}).value);
    EXPECT_EQ(stat["isDirectory"], true);
    // "notes\n" is six bytes, so the size is 6.
    EXPECT_EQ(json::parse(op("shell.fs.stat", {{"path", "Projects/app/notes.md"}}).value)["size"], 6);
    // exists answers with the bare JSON text true or false, so it is compared without parsing.
    EXPECT_EQ(op("shell.fs.exists", {{"path", "Projects/app/none"}}).value, "false");
    EXPECT_EQ(op("shell.fs.exists", {{"path", "Library/Application Support/Draxe Console"}}).value, "true");
    // home_dir answers with the scope's home folder.
    EXPECT_EQ(json::parse(op("shell.path.home_dir", json::object()).value), scope.home().string());
}

TEST_F(ShellOpsTest, DataFolderIsTheShellsOrItsResolveError) {
    shell.m_data_dir = "/home/op/.local/share/com.draxe.vantel";
    Reply found = op("shell.path.app_data_dir", json::object());
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(json::parse(found.value), "/home/op/.local/share/com.draxe.vantel");

    // The fake hands back both fields, so setting the error makes the call fail even though
    // m_data_dir is still set.
    shell.m_data_dir_error = "no user data folder";
    Reply failed = op("shell.path.app_data_dir", json::object());
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, "resolve app_data_dir: no user data folder");
}

TEST_F(ShellOpsTest, TextThatIsNotUtf8IsRefused) {
    // The length is given explicitly so that every byte reaches the file; 0xff never occurs in
    // valid UTF-8.
    home.write("Projects/app/binary.dat", std::string("ok\xff\xfe", 4));
    Reply reply = op("shell.fs.read_text_file", {{"path", "Projects/app/binary.dat"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.value.find("valid UTF-8"), std::string::npos);
}

// What is not a regular file is refused at once: a FIFO with no writer would
// hold the file lane for ever, and a device like /dev/zero never ends.
TEST_F(ShellOpsTest, WhatIsNotARegularFileIsRefusedAtOnce) {
    fs::create_directories(home / "Projects/special");
    ASSERT_EQ(::mkfifo((home / "Projects/special/fifo").c_str(), 0644), 0) << std::strerror(errno);
    // The link to the FIFO must be refused as well, so the check applies to what the link names.
    fs::create_symlink("fifo", home / "Projects/special/fifo-link");
    // Making a device node needs the right to; without it, its row is skipped.
    bool device = ::mknod((home / "Projects/special/zero").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;
    // Binding a Unix socket leaves a socket file at the path.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = (home / "Projects/special/sock").string();
    // sun_path has a fixed size, so a long temporary path would not fit and is stopped here before
    // strcpy.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);

    for (const char* name : {"fifo", "fifo-link", "zero", "sock"}) {
        // The device case is skipped when mknod failed.
        if (std::string(name) == "zero" && !device) continue;
        SCOPED_TRACE(name);
        std::string path = std::string("Projects/special/") + name;
        Reply read = op("shell.fs.read_text_file", {{"path", path}});
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.value, "failed to read file: not a regular file");
        Reply stat = op("shell.fs.stat", {{"path", path}});
        // stat and exists still work on these entries; stat reports them as neither a file nor a
        // directory.
        ASSERT_TRUE(stat.ok) << stat.value;
        EXPECT_EQ(json::parse(stat.value)["isFile"], false);
        EXPECT_EQ(json::parse(stat.value)["isDirectory"], false);
        EXPECT_EQ(op("shell.fs.exists", {{"path", path}}).value, "true");
    }
    ::close(sock);
    // The file lane still answers a plain read afterwards.
    EXPECT_EQ(json::parse(op("shell.fs.read_text_file", {{"path", "Projects/app/notes.md"}}).value), "notes\n");
}

// A read gives at most the page's limit, whatever the file's size says.
TEST_F(ShellOpsTest, AReadStopsOneBytePastTheLimit) {
    // 5 MiB is 5,242,880 bytes. A file of exactly that size reads, and one byte more fails.
    constexpr size_t limit = 5 * 1024 * 1024;
    home.write("Projects/app/limit.txt", std::string(limit, 'a'));
    home.write("Projects/app/over.txt", std::string(limit + 1, 'a'));
    Reply at = op("shell.fs.read_text_file", {{"path", "Projects/app/limit.txt"}});
    ASSERT_TRUE(at.ok);
    EXPECT_EQ(json::parse(at.value).get<std::string>().size(), limit);
    Reply over = op("shell.fs.read_text_file", {{"path", "Projects/app/over.txt"}});
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.value, "failed to read file: larger than 5 MiB");
}

TEST_F(ShellOpsTest, WritesReplaceTheFileWhole) {
    // The mode is set to 0600 before the write, so the check below shows that the write kept it.
    fs::permissions(home / "Projects/app/notes.md", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(op("shell.fs.write_text_file", {{"path", "Projects/app/notes.md"}, {"contents", "new text"}}).ok);
    EXPECT_EQ(testing::read_file(home / "Projects/app/notes.md"), "new text");
    EXPECT_EQ(fs::status(home / "Projects/app/notes.md").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No temporary file is left beside it.
    int files = 0;
    // main.cpp and notes.md are the only regular files expected, so a count of 2 means the write
    // left no extra file beside them.
    for (const auto& entry : fs::directory_iterator(home / "Projects/app")) files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
    // A write into a folder that does not exist fails instead of creating the folder.
    Reply into_missing = op("shell.fs.write_text_file", {{"path", "Projects/none/x.txt"}, {"contents", "x"}});
    EXPECT_FALSE(into_missing.ok);
    EXPECT_NE(into_missing.value.find("failed to write file"), std::string::npos);
    // A write without contents is refused and leaves the file unchanged.
    Reply no_contents = op("shell.fs.write_text_file", {{"path", "Projects/app/notes.md"}});
    EXPECT_FALSE(no_contents.ok);
    EXPECT_EQ(testing::read_file(home / "Projects/app/notes.md"), "new text");
}

TEST_F(ShellOpsTest, AWriteThroughALinkReplacesTheFileAndKeepsTheLink) {
    ASSERT_TRUE(op("shell.fs.write_text_file", {{"path", "Projects/notes-link.md"}, {"contents", "via link"}}).ok);
    // The link is still a link, and the new content lands in the file it names.
    EXPECT_TRUE(fs::is_symlink(home / "Projects/notes-link.md"));
    EXPECT_EQ(testing::read_file(home / "Projects/app/notes.md"), "via link");
}

TEST_F(ShellOpsTest, StatSaysWhetherASaveMayWriteTheFile) {
    // writable is read from the stat reply; a directory always reports false.
    auto writable = [this](const char* path) { return json::parse(op("shell.fs.stat", {{"path", path}}).value)["writable"]; };
    EXPECT_EQ(writable("Projects/app/notes.md"), true);
    EXPECT_EQ(writable("Projects/app"), false);
    // Mode 0444 takes away the right to write.
    fs::permissions(home / "Projects/app/notes.md", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(writable("Projects/app/notes.md"), false);
    // What the stat says is what the save finds.
    EXPECT_FALSE(op("shell.fs.write_text_file", {{"path", "Projects/app/notes.md"}, {"contents", "x"}}).ok);
}

TEST_F(ShellOpsTest, ThePrimarySelectionIsTheShells) {
    // Answers an asynchronous operation's call, as the dispatcher runs it.
    auto read = [this] {
        const CommandRow* row = find_row(operations, "shell.selection.read_primary");
        EXPECT_NE(row, nullptr);
        std::optional<Reply> answered;
        if (row) std::get<AsyncHandler>(row->handler)(CommandEnv{shell, runtime}, Args{}, [&](Reply r) { answered = r; });
        return answered.value_or(Reply::failure("never answered"));
    };
    // A shell without a display has none.
    EXPECT_EQ(op("shell.selection.set_primary", {{"text", "a"}}).value, "no primary selection without a display");
    EXPECT_EQ(read().value, "no primary selection without a display");
    shell.m_has_selection = true;
    // Once the test turns on the fake's selection, it starts out empty.
    EXPECT_EQ(json::parse(read().value), "");
    EXPECT_TRUE(op("shell.selection.set_primary", {{"text", "ls -la\n"}}).ok);
    EXPECT_EQ(json::parse(read().value), "ls -la\n");
    // A missing text argument is refused with a message that names both the argument and the
    // command.
    EXPECT_EQ(op("shell.selection.set_primary", json::object()).value,
              "invalid args `text` for `shell.selection.set_primary`: expected a string");
}

TEST_F(ShellOpsTest, AFileWithoutWritePermissionIsRefusedAndKept) {
    fs::permissions(home / "Projects/app/notes.md", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Reply reply = op("shell.fs.write_text_file", {{"path", "Projects/app/notes.md"}, {"contents", "lost?"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "failed to write file: Permission denied");
    // The refused write leaves the old content in place.
    EXPECT_EQ(testing::read_file(home / "Projects/app/notes.md"), "notes\n");
}

TEST_F(ShellOpsTest, OpenerTakesWebAndMailAddressesOnly) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // The scheme is matched without regard to case. "https:" with nothing after it is refused, as
    // is the empty string.
    const Case cases[] = {
        {"https://example.com/a", true}, {"http://127.0.0.1:8080/", true}, {"mailto:ops@example.com", true},
        {"tel:+15550100", true},         {"HTTPS://EXAMPLE.COM", true},    {"file:///etc/passwd", false},
        {"ftp://example.com/", false},   {"javascript:alert(1)", false},   {"vantel://app/index.html", false},
        {"", false},                     {"https:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
        Reply reply = op("shell.opener.open_url", {{"url", c.url}});
        EXPECT_EQ(reply.ok, c.allowed) << c.url << ": " << reply.value;
    }
    // Five cases are allowed, and each reaches the fake's open_with_system, which records the
    // address; refused addresses never reach the shell.
    EXPECT_EQ(shell.opened().size(), 5u);
}

TEST(OpenerSchemes, OnlyMailAndPhoneAddressesBypassTheViews) {
    struct Case {
        const char* lower_scheme;
        bool outside;
    };
    const Case cases[] = {
        {"mailto", true}, {"tel", true},    {"http", false}, {"https", false},
        {"ftp", false},   {"about", false}, {"mail", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opens_only_outside(c.lower_scheme), c.outside) << c.lower_scheme;
}

TEST_F(ShellOpsTest, OtherNamesAreNotServedHere) {
    EXPECT_EQ(find_row(operations, "shell.window.close"), nullptr);
    EXPECT_EQ(find_row(operations, "shell.fs.remove"), nullptr);
    // Asking for a remove operation that does not exist deleted nothing.
    EXPECT_TRUE(fs::exists(home / "Projects/app/notes.md"));
}

TEST_F(ShellOpsTest, EveryOperationIsTheMainWindowsAndRunsOnTheFileLane) {
    // The count fixes the table's size, so adding or removing an operation means changing it here.
    ASSERT_EQ(operations.size(), 11u);
    for (const auto& row : operations) {
        // Every name starts with kShellPrefix.
        EXPECT_EQ(row.name.substr(0, kShellPrefix.size()), kShellPrefix) << row.name;
        EXPECT_EQ(row.callers, Callers::MainWindow) << row.name;
        // Reading the selection waits for its owner, another program, so it
        // answers asynchronously instead of holding the file lane.
        if (row.name == "shell.selection.read_primary") {
            // Lane::None keeps the selection read off the file lane; its handler is asynchronous.
            EXPECT_EQ(row.lane, Lane::None);
            EXPECT_TRUE(std::holds_alternative<AsyncHandler>(row.handler));
            continue;
        }
        EXPECT_EQ(row.lane, Lane::Files) << row.name;
        EXPECT_TRUE(std::holds_alternative<RawHandler>(row.handler)) << row.name;
    }
}

}  // namespace
}  // namespace vantel
