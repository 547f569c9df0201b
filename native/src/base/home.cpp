/*
 * Finds the home folder from $HOME or the password database, with "/" as the last resort for
 * home_folder.
 */
#include "base/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/text.hpp"

namespace vantel {

std::optional<std::string> home_text() {
    const char* home = std::getenv("HOME");
    if (!home || !is_valid_utf8(home)) return std::nullopt;
    return std::string(home);
}

UserEntry user_entry() {
    UserEntry entry;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no hint, and a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // On ERANGE the buffer doubles, up to 1 MiB; past that, or on any other failure, found stays
    // null and an empty entry is returned.
    while (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found) return entry;
    if (found->pw_dir) entry.home = found->pw_dir;
    if (found->pw_shell) entry.shell = found->pw_shell;
    return entry;
}

std::filesystem::path home_folder() {
    // An empty $HOME counts as unset here, while home_text returns it; neither this path nor the
    // password entry is checked for UTF-8.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (auto home = user_entry().home) return *home;
    return "/";
}

}  // namespace vantel
