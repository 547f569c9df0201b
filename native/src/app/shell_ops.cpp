#include "app/shell_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/file_write.hpp"

#include "base/identity.hpp"
#include "base/posix.hpp"
#include "base/shell_handle.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"

namespace fs = std::filesystem;

namespace vantel {

namespace {

// The longest chain of symbolic links followed, as the system's own limit.
constexpr int kMaxLinks = 40;

// Resolves an absolute path the way the system will when an operation opens
// it: every component that exists is looked up and a symbolic link is replaced
// by its target, so the result names what the operation will really touch and
// holds no link. Nothing is returned when that cannot be told from the path: a
// component that cannot be looked up (too long, a loop, under a file, not
// searchable), or ".." after a component that does not exist, which the
// system refuses while the text would simply step back over it.
std::optional<fs::path> resolve_real(const fs::path& path) {
    std::deque<std::string> rest;
    for (const auto& part : path.relative_path()) rest.push_back(part.string());
    fs::path done = "/";
    bool missing = false;
    bool folder = true;
    int links = 0;
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (missing || !folder) return std::nullopt;
            done = done.parent_path();
            continue;
        }
        if (!folder || part.size() > NAME_MAX) return std::nullopt;
        fs::path next = done / part;
        if (missing) {
            done = std::move(next);
            continue;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return std::nullopt;
            missing = true;
            done = std::move(next);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return std::nullopt;
            std::error_code ec;
            fs::path target = fs::read_symlink(next, ec);
            if (ec) return std::nullopt;
            std::vector<std::string> parts;
            for (const auto& p : target.relative_path()) parts.push_back(p.string());
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (target.is_absolute()) done = "/";
            continue;
        }
        folder = S_ISDIR(st.st_mode);
        done = std::move(next);
    }
    return done;
}

fs::path canonical_prefix(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// True when `path` is `root` or lies below it, comparing whole components.
bool within(const fs::path& path, const fs::path& root) {
    auto p = path.begin(), r = root.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

std::string os_error(int err) { return std::strerror(err); }

// One call of a shell operation. Its arguments are read one at a time, as the
// operation comes to them, and only by the keys its row declares; one that is
// absent or no string fails the call with the operation's own argument error.
struct OpCall {
    std::string_view name;
    const std::vector<ArgSpec>& declared;
    const json& args;
    ShellHandle& shell;

    std::optional<std::string> text(const char* key) const {
        auto named = [key](const ArgSpec& arg) { return arg.key == key; };
        if (std::none_of(declared.begin(), declared.end(), named))
            throw std::logic_error("argument not in the operation's list: " + std::string(key));
        if (!args.is_object()) return std::nullopt;
        auto it = args.find(key);
        if (it == args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    }

    Reply argument_error(const char* key) const {
        return Reply::failure("invalid args `" + std::string(key) + "` for `" + std::string(name) +
                              "`: expected a string");
    }
};

using OpBody = std::function<Reply(const OpCall& call)>;
using PathBody = std::function<Reply(const OpCall& call, const fs::path& path)>;

// Every argument of an operation is a text the page must give.
CommandRow operation(std::string_view name, std::vector<std::string_view> keys, OpBody body) {
    std::vector<ArgSpec> args;
    for (std::string_view key : keys) args.push_back({key, ArgKind::Text});
    RawHandler run = [name, args, body = std::move(body)](CommandEnv& env, const json& raw) {
        return body(OpCall{name, args, raw, env.shell});
    };
    return {name, std::move(args), Lane::Files, std::move(run), Callers::MainWindow};
}

// An operation on one path: the path is read and resolved inside the scope
// before `body` runs, which reads the operation's other arguments, `more`.
CommandRow path_operation(std::string_view name, const FileScope& scope, PathBody body,
                          std::vector<std::string_view> more = {}) {
    more.insert(more.begin(), "path");
    return operation(name, std::move(more), [&scope, body = std::move(body)](const OpCall& call) {
        auto page_path = call.text("path");
        if (!page_path) return call.argument_error("path");
        auto resolved = scope.resolve(*page_path);
        if (!resolved) return Reply::failure("not allowed: " + *page_path);
        return body(call, *resolved);
    });
}

Reply read_dir(const fs::path& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return Reply::failure("failed to read directory: " + ec.message());
    json entries = json::array();
    for (const auto& entry : it) {
        std::error_code e1, e2;
        entries.push_back({{"name", entry.path().filename().string()},
                           {"isDirectory", entry.is_directory(e1)},
                           {"isFile", entry.is_regular_file(e2)}});
    }
    std::sort(entries.begin(), entries.end(),
              [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
    return Reply::success(entries);
}

// The most a file read gives the page: the picker and the Code panel keep
// nothing larger.
constexpr size_t kReadLimitBytes = 5 * 1024 * 1024;

Reply read_text(const fs::path& path) {
    // Only a regular file is read: a FIFO would block the file lane until
    // something wrote into it, and a device such as /dev/zero never ends. The
    // look before the open keeps a device from being opened at all; the open
    // itself never blocks, and what it opened is checked again, since the
    // path may name something else by then. The path holds no symbolic link
    // once resolved; one put in its place since is not followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Reply::failure("failed to read file: " + os_error(errno));
    if (!S_ISREG(st.st_mode)) return Reply::failure("failed to read file: not a regular file");
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return Reply::failure("failed to read file: " + os_error(errno));
    if (::fstat(fd.get(), &st) != 0) return Reply::failure("failed to read file: " + os_error(errno));
    if (!S_ISREG(st.st_mode)) return Reply::failure("failed to read file: not a regular file");
    // A size is only what the file held a moment ago: at most one byte past
    // the limit is read, whatever it said.
    std::string text;
    if (int error = read_all(fd.get(), text, kReadLimitBytes + 1)) return Reply::failure("failed to read file: " + os_error(error));
    if (text.size() > kReadLimitBytes) return Reply::failure("failed to read file: larger than 5 MiB");
    if (!is_valid_utf8(text)) return Reply::failure("failed to read file: stream did not contain valid UTF-8");
    return Reply::success(json(text));
}

Reply write_text(const fs::path& path, const std::string& contents) {
    if (auto error = write_file_keeping(path, contents)) return Reply::failure("failed to write file: " + *error);
    return Reply::null();
}

Reply stat_path(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Reply::failure("failed to stat path: " + os_error(errno));
    return Reply::success(json{{"isDirectory", S_ISDIR(st.st_mode)},
                               {"isFile", S_ISREG(st.st_mode)},
                               {"size", static_cast<std::uint64_t>(st.st_size)},
                               {"writable", S_ISREG(st.st_mode) && may_write(path, st)}});
}

}  // namespace

FileScope::FileScope(fs::path home)
    : m_home(canonical_prefix(home)),
      m_projects(canonical_prefix(home / "Projects")),
      m_console(canonical_prefix(home / "Library" / "Application Support" / "Draxe Console")) {}

std::optional<fs::path> FileScope::resolve(std::string_view page_path) const {
    if (page_path.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path joined = page_path.empty() ? m_home : m_home / fs::path(std::string(page_path));
    auto real = resolve_real(joined);
    if (!real) return std::nullopt;
    const fs::path& resolved = *real;
    if (within(resolved, m_projects)) return resolved;
    if (resolved == m_console) return resolved;
    return std::nullopt;
}

bool opener_allows(std::string_view url) {
    for (const OpenerScheme& scheme : kOpenerSchemes) {
        std::string prefix = std::string(scheme.name) + (scheme.web ? "://" : ":");
        if (starts_with_ascii_lower(url, prefix)) return true;
    }
    return false;
}

bool opens_only_outside(std::string_view lower_scheme) {
    return std::any_of(kOpenerSchemes.begin(), kOpenerSchemes.end(),
                       [&](const OpenerScheme& scheme) { return !scheme.web && scheme.name == lower_scheme; });
}

CommandRows shell_operations(const FileScope& scope) {
    auto fs_exists = [](const OpCall&, const fs::path& path) {
        struct stat st {};
        return Reply::success(json(::lstat(path.c_str(), &st) == 0));
    };
    auto fs_write = [](const OpCall& call, const fs::path& path) {
        auto contents = call.text("contents");
        if (!contents) return call.argument_error("contents");
        return write_text(path, *contents);
    };
    auto set_primary = [](const OpCall& call) {
        auto text = call.text("text");
        if (!text) return call.argument_error("text");
        if (auto error = call.shell.set_primary_selection(*text)) return Reply::failure(*error);
        return Reply::null();
    };
    // The selection's owner is another program, which may be slow to hand it
    // over: the read answers when it arrives and holds no lane meanwhile.
    AsyncHandler read_primary = [](CommandEnv env, Args, Answer answer) {
        env.shell.read_primary_selection(std::move(answer));
    };
    auto open_url = [](const OpCall& call) {
        auto url = call.text("url");
        if (!url) return call.argument_error("url");
        if (!opener_allows(*url)) return Reply::failure("not allowed: " + *url);
        if (auto error = call.shell.open_with_system(*url)) return Reply::failure("failed to open url: " + *error);
        return Reply::null();
    };
    const Type text = Type::text();
    return {
        operation("shell.path.home_dir", {},
                  [&scope](const OpCall&) { return Reply::success(json(scope.home().string())); })
            .answering(text),
        // Where the store and the page's own data live, so the page can name them.
        operation("shell.path.app_data_dir", {},
                  [](const OpCall& call) {
                      PathOrError dir = call.shell.app_data_dir();
                      if (!dir.error.empty()) return Reply::failure("resolve app_data_dir: " + dir.error);
                      return Reply::success(json(dir.path.string()));
                  })
            .answering(text),
        operation("shell.app.info", {},
                  [](const OpCall&) { return Reply::success(json{{"name", kProductName}, {"version", kVersion}}); })
            .answering(Type::record("AppInfo")),
        operation("shell.opener.open_url", {"url"}, open_url),
        path_operation("shell.fs.read_dir", scope, [](const OpCall&, const fs::path& path) { return read_dir(path); })
            .answering(Type::list(Type::record("DirEntry"))),
        path_operation("shell.fs.read_text_file", scope,
                       [](const OpCall&, const fs::path& path) { return read_text(path); })
            .answering(text),
        path_operation("shell.fs.write_text_file", scope, fs_write, {"contents"}),
        path_operation("shell.fs.stat", scope, [](const OpCall&, const fs::path& path) { return stat_path(path); })
            .answering(Type::record("FileStat")),
        path_operation("shell.fs.exists", scope, fs_exists).answering(Type::boolean()),
        operation("shell.selection.set_primary", {"text"}, set_primary),
        // The selection's text, "" when nothing is selected.
        CommandRow{"shell.selection.read_primary", {}, Lane::None, std::move(read_primary), Callers::MainWindow}
            .answering(text),
    };
}

Seam shell_seam() {
    const Type flag = Type::boolean();
    // An entry's members are written in name order.
    return {.records = {{"DirEntry", {{"isDirectory", flag}, {"isFile", flag}, {"name", Type::text()}}},
                        // Whether the operator may write it: false for a folder or anything but a file.
                        {"FileStat", {{"isDirectory", flag}, {"isFile", flag}, {"size", Type::u64()}, {"writable", flag}}},
                        {"AppInfo", {{"name", Type::text()}, {"version", Type::text()}}}}};
}

}  // namespace vantel
