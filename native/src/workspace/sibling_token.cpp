#include "workspace/sibling_token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/home.hpp"
#include "base/json_read.hpp"
#include "base/posix.hpp"
#include "base/reply.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"

namespace vantel {

std::string console_settings_path(const std::string& home) {
    if (home.empty()) return kConsoleSettingsPath;
    if (home.back() == '/') return home + kConsoleSettingsPath;
    return home + "/" + kConsoleSettingsPath;
}

std::optional<std::string> console_token_from(const std::string& path) {
    // Non-blocking, so that a named pipe put in the file's place cannot hold
    // the call; only a regular file is read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kConsoleSettingsLimit))
        return std::nullopt;
    // Read one byte past the limit, in case the file grew since it was looked at.
    std::string text;
    if (read_all(fd.get(), text, kConsoleSettingsLimit + 1) != 0 || text.size() > kConsoleSettingsLimit)
        return std::nullopt;
    if (!is_valid_utf8(text)) return std::nullopt;

    // Read whole, by its length, as the program reads all outside JSON.
    json settings = parse_whole_json_text(text);
    if (settings.is_discarded() || !settings.is_object()) return std::nullopt;
    auto token = settings.find("token");
    if (token == settings.end() || !token->is_string()) return std::nullopt;
    return token->get<std::string>();
}

std::string read_console_token() {
    auto home = home_text();
    if (!home) return {};
    return console_token_from(console_settings_path(*home)).value_or(std::string());
}

}  // namespace vantel
