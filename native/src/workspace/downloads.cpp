#include "workspace/downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/posix.hpp"

namespace vantel {

namespace {

// How many names are tried before giving up on finding a free one.
constexpr unsigned kMaxTries = 1000;

// Whether a name is taken: anything but a plain "no such file" counts as
// taken, so a name that cannot be checked is never written over.
bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves `from` to `to` only when nothing is at `to`. Where the file system
// cannot rename that way, a hard link does the same check.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

void GestureLog::note(std::string_view uri, bool user_gesture) {
    auto it = std::find_if(m_recent.begin(), m_recent.end(), [&](const auto& entry) { return entry.first == uri; });
    if (it != m_recent.end()) m_recent.erase(it);
    m_recent.emplace_back(std::string(uri), user_gesture);
    if (m_recent.size() > kKept) m_recent.pop_front();
}

bool GestureLog::take(std::string_view uri) {
    auto it = std::find_if(m_recent.begin(), m_recent.end(), [&](const auto& entry) { return entry.first == uri; });
    if (it == m_recent.end()) return false;
    bool gesture = it->second;
    m_recent.erase(it);
    return gesture;
}

DownloadVerdict decide_download(DownloadSource source, bool operator_started) {
    return source == DownloadSource::OutsideWindow && operator_started ? DownloadVerdict::Ask : DownloadVerdict::Refuse;
}

std::string clean_download_name(std::string_view suggested) {
    size_t slash = suggested.find_last_of("/\\");
    std::string_view base = slash == std::string_view::npos ? suggested : suggested.substr(slash + 1);
    std::string name;
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) name.push_back(c);
    size_t first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name.empty() ? "download" : name;
}

std::string download_folder(const char* special_download_dir, const char* home) {
    if (special_download_dir && *special_download_dir) return special_download_dir;
    return join(home && *home ? home : "/", "Downloads");
}

std::string unique_download_path(const std::string& folder, const std::string& name) {
    std::string path = join(folder, name);
    if (!exists(path)) return path;
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    std::string stem = name.substr(0, dot), extension = name.substr(dot);
    // A folder that cannot be read answers every name as taken; the last
    // name tried is returned, and writing there fails with the cause.
    for (unsigned n = 1; n <= kMaxTries; ++n) {
        path = join(folder, stem + " (" + std::to_string(n) + ")" + extension);
        if (!exists(path)) break;
    }
    return path;
}

std::string partial_download_path(const std::string& final_path) {
    std::string base = join(folder_of(final_path), "." + name_of(final_path) + ".part");
    std::string path;
    for (unsigned n = 0; n < kMaxTries; ++n) {
        path = base + "-" + random_hex(4);
        if (!exists(path)) break;
    }
    return path;
}

SettledDownload settle_download(const std::string& partial, const std::string& wanted) {
    std::string target = wanted;
    for (unsigned tries = 0; tries < kMaxTries; ++tries) {
        int error = rename_no_replace(partial, target);
        if (error == 0) return {target, {}};
        if (error != EEXIST) return {{}, "save: " + std::string(std::strerror(error))};
        target = unique_download_path(folder_of(wanted), name_of(wanted));
    }
    return {{}, "save: no free name for " + name_of(wanted)};
}

}  // namespace vantel
