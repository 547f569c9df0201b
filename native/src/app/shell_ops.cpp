#include "app/shell_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/identity.hpp"
#include "base/shell_handle.hpp"
#include "base/text.hpp"

namespace fs = std::filesystem;

namespace vantel {

namespace {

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

std::string page_path_arg(const json& args, const char* key, bool& ok) {
    ok = false;
    if (!args.is_object()) return {};
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return {};
    ok = true;
    return it->get<std::string>();
}

Reply argument_error(std::string_view op, const char* key) {
    return Reply::failure("invalid args `" + std::string(key) + "` for `" + std::string(op) +
                          "`: expected a string");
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

Reply read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Reply::failure("failed to read file: " + os_error(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return Reply::failure("failed to read file: " + os_error(errno));
    std::string text = buffer.str();
    if (!is_valid_utf8(text)) return Reply::failure("failed to read file: stream did not contain valid UTF-8");
    return Reply::success(json(text));
}

// Writes through a temporary file beside the target and renames it over the
// target, so a reader never sees half a file.
Reply write_text(const fs::path& path, const std::string& contents) {
    struct stat existing {};
    mode_t mode = 0644;
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return Reply::failure("failed to write file: Is a directory");
        mode = existing.st_mode & 07777;
    }
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".vantel-XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Reply::failure("failed to write file: " + os_error(errno));
    const char* data = contents.data();
    size_t left = contents.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Reply::failure("failed to write file: " + os_error(err));
    }
    return Reply::null();
}

Reply stat_path(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Reply::failure("failed to stat path: " + os_error(errno));
    return Reply::success(json{{"isDirectory", S_ISDIR(st.st_mode)},
                               {"isFile", S_ISREG(st.st_mode)},
                               {"size", static_cast<std::uint64_t>(st.st_size)}});
}

}  // namespace

FileScope::FileScope(fs::path home)
    : m_home(canonical_prefix(home)),
      m_projects(canonical_prefix(home / "Projects")),
      m_console(canonical_prefix(home / "Library" / "Application Support" / "Draxe Console")) {}

std::optional<fs::path> FileScope::resolve(std::string_view page_path) const {
    if (page_path.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path joined = page_path.empty() ? m_home : m_home / fs::path(std::string(page_path));
    fs::path resolved = canonical_prefix(joined);
    if (within(resolved, m_projects)) return resolved;
    if (resolved == m_console) return resolved;
    return std::nullopt;
}

bool opener_allows(std::string_view url) {
    for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
        if (starts_with_ascii_lower(url, prefix)) return true;
    }
    return false;
}

std::optional<Reply> run_shell_op(std::string_view name, const json& args, const FileScope& scope,
                                  ShellHandle& shell) {
    if (name == "shell.path.home_dir") return Reply::success(json(scope.home().string()));
    if (name == "shell.app.info") return Reply::success(json{{"name", kProductName}, {"version", kVersion}});
    if (name == "shell.opener.open_url") {
        bool ok = false;
        std::string url = page_path_arg(args, "url", ok);
        if (!ok) return argument_error(name, "url");
        if (!opener_allows(url)) return Reply::failure("not allowed: " + url);
        if (auto error = shell.open_with_system(url)) return Reply::failure("failed to open url: " + *error);
        return Reply::null();
    }

    static constexpr std::string_view file_ops[] = {"shell.fs.read_dir", "shell.fs.read_text_file",
                                                    "shell.fs.write_text_file", "shell.fs.stat",
                                                    "shell.fs.exists"};
    if (std::find(std::begin(file_ops), std::end(file_ops), name) == std::end(file_ops)) return std::nullopt;

    bool ok = false;
    std::string page_path = page_path_arg(args, "path", ok);
    if (!ok) return argument_error(name, "path");
    auto resolved = scope.resolve(page_path);
    if (!resolved) return Reply::failure("not allowed: " + page_path);

    if (name == "shell.fs.read_dir") return read_dir(*resolved);
    if (name == "shell.fs.read_text_file") return read_text(*resolved);
    if (name == "shell.fs.stat") return stat_path(*resolved);
    if (name == "shell.fs.exists") {
        std::error_code ec;
        return Reply::success(json(fs::exists(*resolved, ec)));
    }
    // write_text_file
    auto it = args.find("contents");
    if (it == args.end() || !it->is_string()) return argument_error(name, "contents");
    return write_text(*resolved, it->get<std::string>());
}

}  // namespace vantel
